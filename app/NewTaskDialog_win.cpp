#include "app/NewTaskDialog.h"

#include "app/PromptBox.h"
#include "app/TestLog.h"
#include "skin/BuiltinResource.h"

namespace {

std::string T(const char* utf8) { return Utf8ToText(std::string_view(utf8)); }

}  // namespace

void NewTaskDialog::Open(StartTask start) {
    start_ = std::move(start);
    if (Exists()) {
        // Already there: back from the taskbar if minimised, and in front of the other windows.
        HWND w = window.WindowHandle();
        if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
        SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(w);
        return;
    }
    SkinWindowOptions o;
    o.titleFont = MakeFontSpec(0x1020, std::nullopt, 13);
    o.title = L"新建任务";
    o.rect = UiRect{0, 0, 300, 130};
    o.style = 43;
    o.followFocus = 1;
    o.background = ByteSet(BuiltinResource(kBackgroundResource));
    o.backgroundStyle = 2;
    if (!window.Create(o)) return;
    const UiObjectId id = window.Id();
    address.Create(id, {20, 50, 190, 24});
    name.Create(id, {20, 90, 90, 24});
    create.Create(id, {215, 50, 50, 24}, T("新建"));
    create.SetEventHandler([this](HWND, ControlHandle, int code, std::intptr_t, std::intptr_t, std::intptr_t,
                                  std::intptr_t, std::intptr_t) {
        if (code == ControlEvent::kLeftClick) OnCreate();
        return std::intptr_t(0);
    });
    window.Draggable(true);
    window.SetShowEffect(2, 10);
    window.SetCloseEffect(3, 10);
    window.CornerRadius(5);
    window.Relayout();
    window.Layered(true);
    window.Show(true);
}

void NewTaskDialog::OnCreate() {
    HWND w = window.WindowHandle();
    const std::string url = address.Text(), file = name.Text();
    if (url.empty()) {
        TestLog("prompt", T("地址不能为空！"));
        PromptBox(w, T("地址不能为空！"), T("提示："), 5, 4);
        return;
    }
    if (file.empty()) {
        TestLog("prompt", T("文件名不能为空！"));
        PromptBox(w, T("文件名不能为空！"), T("提示："), 5, 4);
        return;
    }
    if (start_) start_(w, url, file);  // the dialog stays open
}
