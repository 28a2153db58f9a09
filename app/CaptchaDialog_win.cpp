/*
 * Shows a modal captcha window over an owner and returns what the user typed. Ask builds a skinned
 * window with the picture, a 16-character box and two buttons, disables the owner and blocks in a
 * nested message loop. Enter, the confirm button, Escape or the tests' helpers all go through
 * Finish, which records the answer and posts WM_CLOSE to the window. The close hook then
 * re-enables the owner and posts the quit message that ends the nested loop, so Ask returns.
 * SetPicture swaps the picture only while a dialog is open, and the process-wide observer is
 * called once the dialog is shown, before the loop starts.
 */
#include "app/CaptchaDialog.h"

#include "app/Application.h"
#include "skin/BuiltinResource.h"
#include "skin/SkinImageSet.h"

namespace {

std::string T(const char* utf8) { return Utf8ToText(std::string_view(utf8)); }

// A function-local static, so it exists on first use whatever the order of static initialisation.
// One observer is shared by every dialog.
std::function<void(CaptchaDialog&)>& Observer() {
    static std::function<void(CaptchaDialog&)> observer;
    return observer;
}

}  // namespace

void CaptchaDialog::SetObserver(std::function<void(CaptchaDialog&)> observer) { Observer() = std::move(observer); }

std::optional<std::string> CaptchaDialog::Ask(HWND owner, const ByteSet& picture, std::function<void()> onRefresh) {
    // A second Ask while one dialog is already waiting returns nothing at once and leaves the open
    // dialog as it is.
    if (open_) return std::nullopt;
    onRefresh_ = std::move(onRefresh);
    confirmed_ = false;
    answer_.clear();
    owner_ = owner;

    SkinWindowOptions o;
    o.titleFont = MakeFontSpec(0x1021);
    o.title = L"请输入验证码";
    o.rect = UiRect{0, 0, 320, 170};
    o.style = 51;  // centred, close button, tool window
    o.followFocus = 1;
    o.background = ByteSet(BuiltinResource(kBackgroundResource));
    o.backgroundStyle = 2;
    // If the window cannot be created, the owner has not been disabled yet, so there is nothing to
    // undo.
    if (!window_.Create(o)) return std::nullopt;
    const UiObjectId id = window_.Id();
    const FontSpec text = MakeFontSpec(0x1020, std::nullopt, std::nullopt, ArgbFromColour(0, 254), ArgbFromColour(0xFFFFFF, 254));
    hint_.Create(id, {20, 34, 280, 24}, T("分享服务要求输入图中的字符："), 0, text);
    picture_.Create(id, {20, 64, 120, 44}, DecodeImage(picture), 0);
    input_.Create(id, {150, 74, 150, 26}, L"", MakeFontSpec(0x1001, std::nullopt, std::nullopt, ArgbFromColour(0, 254),
                                                             ArgbFromColour(0xFFFFFF, 254)));
    input_.MaxLength(16);
    FontSpec buttonStyle = MakeFontSpec();
    buttonStyle.colour = ArgbFromColour(0x800000, 254);
    ok_.Create(id, {150, 120, 70, 28}, T("确定"), buttonStyle, ButtonStyle::kRurorIR);
    another_.Create(id, {230, 120, 70, 28}, T("换一张"), buttonStyle, ButtonStyle::kDefault);
    ok_.SetEventHandler([this](HWND, ControlHandle, int code, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                               std::intptr_t) {
        if (code == ControlEvent::kLeftClick) Finish(true);
        return std::intptr_t(0);
    });
    another_.SetEventHandler([this](HWND, ControlHandle, int code, std::intptr_t, std::intptr_t, std::intptr_t,
                                    std::intptr_t, std::intptr_t) {
        // Only asks for another picture. The new one arrives later through SetPicture, so this
        // click never waits on the network.
        if (code == ControlEvent::kLeftClick && onRefresh_) onRefresh_();
        return std::intptr_t(0);
    });
    input_.SetEventHandler([this](HWND, ControlHandle, int code, std::intptr_t p1, std::intptr_t, std::intptr_t,
                                  std::intptr_t, std::intptr_t) {
        // p1 is the character code: 13 is Enter (confirm) and 27 is Escape (cancel).
        if (code == ControlEvent::kChar && p1 == 13) Finish(true);
        if (code == ControlEvent::kChar && p1 == 27) Finish(false);
        return std::intptr_t(0);
    });
    window_.SetHooks(std::nullopt, std::nullopt, [this](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
        if (message == WM_CHAR && wParam == 27) Finish(false);
        if (message == WM_CLOSE) {
            // Closed (by the title bar's button or by Finish): the dialog's loop ends with the window.
            open_ = false;
            if (owner_ && IsWindow(owner_)) EnableWindow(owner_, ownerWasEnabled_);
            // Ends the nested loop in Ask, not the program's outer loop. The owner is re-enabled
            // first, so it is usable again by the time Ask returns.
            PostQuitMessage(0);
        }
        return false;
    });
    window_.SetShowEffect(5, 10);
    window_.SetCloseEffect(4, 10);
    window_.CornerRadius(5);
    window_.Relayout();
    window_.Layered(true);
    window_.Show(true);
    window_.Topmost(true);
    input_.SetFocus();
    // The owner's earlier enabled state is remembered, so that closing restores it rather than
    // always enabling it.
    if (owner_ && IsWindow(owner_)) {
        ownerWasEnabled_ = IsWindowEnabled(owner_) != FALSE;
        EnableWindow(owner_, FALSE);
    }
    open_ = true;
    // Runs before the loop starts. Anything the observer does here, such as TypeAndConfirm, posts
    // WM_CLOSE, and the loop handles it as its first message.
    if (Observer()) Observer()(*this);
    Application::RunMessageLoop();
    open_ = false;
    // A confirmed but empty answer counts as a cancel.
    if (confirmed_ && !answer_.empty()) return answer_;
    return std::nullopt;
}

void CaptchaDialog::SetPicture(const ByteSet& picture) {
    // A picture that arrives after the dialog has closed is dropped.
    if (!open_) return;
    picture_.SetPicture(DecodeImage(picture), true);
    // Clears the characters typed for the old picture and puts the caret back, ready for the new
    // one.
    input_.SetText("");
    input_.Refresh();
    input_.SetFocus();
}

void CaptchaDialog::Finish(bool confirmed) {
    // Guards against finishing twice, for example Enter followed by the close button.
    if (!open_) return;
    confirmed_ = confirmed;
    answer_ = confirmed ? input_.Text() : std::string();
    if (confirmed && answer_.empty()) {  // nothing typed yet: keep asking
        confirmed_ = false;
        input_.SetFocus();
        return;
    }
    // Cleared now, before WM_CLOSE arrives, so that any further Finish call is ignored.
    open_ = false;
    if (window_.WindowHandle()) PostMessageW(window_.WindowHandle(), WM_CLOSE, 0, 0);
}

void CaptchaDialog::TypeAndConfirm(const std::string& characters) {
    input_.SetText(characters);
    Finish(true);
}

void CaptchaDialog::Cancel() { Finish(false); }
