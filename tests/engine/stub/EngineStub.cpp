// A stand-in for the download engine library, for the binding's tests: it exports some of the engine's
// functions (XL_StopTask and XL_DeleteTask are left out on purpose) and answers each call with a value made
// from its arguments, so a test can see that arguments arrive intact and in order, and that the stdcall
// stack clean-up matches.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace {
LONG initCalls = 0;
}

extern "C" {

__declspec(dllexport) int32_t WINAPI XL_Init() { return InterlockedIncrement(&initCalls); }

// The handle is 1000 plus the length of the task address in the parameter record (UTF-16 at offset 4). An
// address beginning with "refuse:" gets no task (0), as from an engine that cannot create one.
__declspec(dllexport) uint32_t WINAPI XL_CreateTask(const uint8_t* params) {
    if (!params) return 0u;
    const wchar_t* address = reinterpret_cast<const wchar_t*>(params + 4);
    if (std::wcsncmp(address, L"refuse:", 7) == 0) return 0u;
    return 1000u + uint32_t(std::wcslen(address));
}

__declspec(dllexport) int32_t WINAPI XL_StartTask(uint32_t task) { return int32_t(task + 1); }

// Reports the task as complete (state 4) with the handle as its total size; there is no task 0.
__declspec(dllexport) int32_t WINAPI XL_QueryTaskInfoEx(uint32_t task, uint8_t* info) {
    if (!info || task == 0) return 0;
    const int32_t state = 4;
    const int64_t total = task;
    std::memcpy(info, &state, 4);
    std::memcpy(info + 1048, &total, 8);
    return 1;
}

// Digits of the result: lengths of the five arguments, most significant first.
__declspec(dllexport) int32_t WINAPI XL_CreateTaskByThunder(const wchar_t* a, const wchar_t* b, const wchar_t* c,
                                                            const char* d, const wchar_t* e) {
    return int32_t(std::wcslen(a) * 10000 + std::wcslen(b) * 1000 + std::wcslen(c) * 100 + std::strlen(d) * 10 +
                   std::wcslen(e));
}

__declspec(dllexport) int32_t WINAPI XL_CreateBTTaskByThunder(const wchar_t* path) {
    return int32_t(std::wcslen(path) * 0x10000 + path[0]);
}

}  // extern "C"
