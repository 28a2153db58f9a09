// NewTaskDialog — starts a download from a typed address and file name instead of a row of the list: an
// address box, a file-name box and "新建". It stays open after starting a task; opening it again while it
// exists brings it back (restored if minimised) to the front.
#pragma once

#include <functional>
#include <string>

#include "controls/SkinButton.h"
#include "controls/SkinEdit.h"
#include "skin/SkinWindow.h"

class NewTaskDialog {
public:
    // Starts a task with (address, file name); the dialog is the owner of any prompt it shows.
    using StartTask = std::function<void(HWND dialog, const std::string& address, const std::string& name)>;

    NewTaskDialog() = default;
    NewTaskDialog(const NewTaskDialog&) = delete;
    NewTaskDialog& operator=(const NewTaskDialog&) = delete;

    void Open(StartTask start);
    [[nodiscard]] bool Exists() const { return window.WindowHandle() && IsWindow(window.WindowHandle()); }
    void OnCreate();  // "新建" clicked

    SkinWindow window;
    SkinEdit address;
    SkinEdit name;
    SkinButton create;

private:
    StartTask start_;
};
