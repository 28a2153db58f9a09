#include "app/Application.h"

int Application::Run(HINSTANCE instance) {
    // Deliberately never destroyed: the engine runs threads of its own, and unloading its library under them
    // while the process winds down could crash the exit. The end of the process releases everything.
    auto* application = new Application();
    return application->Start(instance);
}

int Application::Start(HINSTANCE) {
    // 1. The process-wide objects exist, empty (constructor).
    // 2. The skinned toolkit is initialised here, before any window exists.
    // 3. The main window and its controls are built here; the engine is initialised once they exist and
    //    before the window is shown. Its result is not used: a missing engine shows when a download is
    //    started (engine_.LastProblem() says what is missing), and everything else still works.
    engine_.Init();
    // 4. The message loop; it returns only on a quit message.
    return RunMessageLoop();
}

int Application::RunMessageLoop() {
    MSG msg = {};
    // No window filter and no range: the loop serves every window of the thread. Only 0 (WM_QUIT) ends the
    // loop; -1 (an error, which these arguments should never cause) leaves msg unfilled, so it is not
    // dispatched.
    for (BOOL got; (got = GetMessageW(&msg, nullptr, 0, 0)) != 0;) {
        if (got == -1) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
