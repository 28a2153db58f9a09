// Application — the process-wide objects of quillet.exe, start-up and the message loop.
#pragma once

#include <windows.h>

class Application {
public:
    // Brings the program up, pumps messages until the quit message and returns its exit code.
    static int Run(HINSTANCE instance);

    // The message loop the main window and every modal prompt box run: returns the quit message's wParam.
    static int RunMessageLoop();
};
