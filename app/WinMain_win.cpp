// Entry point of quillet.exe: everything else lives in Application.
#include <windows.h>

#include "app/Application.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return Application::Run(instance);
}
