#include "engine/xldl/ThreadLauncher.h"

#include <windows.h>

#include <new>

#include "base/WinHandles.h"

namespace xldl {
namespace {

struct Launch {
    std::function<void()> body;
    HMODULE module;
};

DWORD WINAPI ThreadMain(void* arg) {
    Launch* launch = static_cast<Launch*>(arg);
    HMODULE module = launch->module;
    launch->body();
    delete launch;
    // do NOT return normally: this code may belong to a DLL the application already released
    FreeLibraryAndExitThread(module, 0);
    return 0;
}

}  // namespace

bool LaunchDetached(std::function<void()> body) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ThreadMain), &module))
        return false;
    Launch* launch = new (std::nothrow) Launch{std::move(body), module};
    if (!launch) {
        FreeLibrary(module);
        return false;
    }
    // a detached thread: the handle is only closed, the thread runs on
    UniqueHandle thread(CreateThread(nullptr, 0, ThreadMain, launch, 0, nullptr));
    if (!thread) {
        delete launch;
        FreeLibrary(module);
        return false;
    }
    return true;
}

}  // namespace xldl
