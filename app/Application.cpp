#include "app/Application.h"

int Application::Run(HINSTANCE) {
    return RunMessageLoop();
}

int Application::RunMessageLoop() {
    MSG msg;
    // No window filter and no range: the loop serves every window of the thread. GetMessageW returns -1 on
    // error; only 0 (WM_QUIT) ends the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) != 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
