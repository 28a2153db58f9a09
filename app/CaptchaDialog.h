// CaptchaDialog — asks the user for the characters of a captcha the share service wants: the picture, a box
// for the characters, "确定" and "换一张" (another picture). Modal over its owner, like a prompt box; Enter in
// the box confirms, Escape or the close button cancels.
//
// Fetching another picture is network work: the dialog only asks for it (`onRefresh`) and shows whatever
// picture arrives later through `SetPicture`, so the window never waits on the network.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "base/TextCodec.h"
#include "controls/SkinButton.h"
#include "controls/SkinEdit.h"
#include "controls/SkinLabel.h"
#include "controls/SkinPictureBox.h"
#include "skin/SkinWindow.h"

class CaptchaDialog {
public:
    CaptchaDialog() = default;
    CaptchaDialog(const CaptchaDialog&) = delete;
    CaptchaDialog& operator=(const CaptchaDialog&) = delete;

    // Shows the dialog with `picture` (encoded) and waits for the user. The characters typed (our text), or
    // nothing when the user cancelled.
    std::optional<std::string> Ask(HWND owner, const ByteSet& picture, std::function<void()> onRefresh);
    // A new picture (encoded; empty: fetching it failed) while the dialog is open.
    void SetPicture(const ByteSet& picture);
    [[nodiscard]] HWND Window() const noexcept { return window_.WindowHandle(); }
    [[nodiscard]] bool IsOpen() const noexcept { return open_; }

    // Called once a dialog is on screen, before it waits for the user (tests answer it from here).
    static void SetObserver(std::function<void(CaptchaDialog&)> observer);

    // For tests: what the user would do.
    void TypeAndConfirm(const std::string& characters);
    void Cancel();

private:
    void Finish(bool confirmed);

    SkinWindow window_;
    SkinPictureBox picture_;
    SkinEdit input_;
    SkinButton ok_;
    SkinButton another_;
    SkinLabel hint_;
    std::function<void()> onRefresh_;
    bool open_ = false;
    bool confirmed_ = false;
    std::string answer_;
    HWND owner_ = nullptr;
    bool ownerWasEnabled_ = true;
};
