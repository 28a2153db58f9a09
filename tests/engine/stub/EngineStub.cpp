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

// The handle is 1000 plus the length of the task address in the parameter record (UTF-16 at offset 4).
__declspec(dllexport) uint32_t WINAPI XL_CreateTask(const uint8_t* params) {
    return params ? 1000u + uint32_t(std::wcslen(reinterpret_cast<const wchar_t*>(params + 4))) : 0u;
}

__declspec(dllexport) int32_t WINAPI XL_StartTask(uint32_t task) { return int32_t(task + 1); }

// Reports the task as complete (state 4) with the handle as its total size.
__declspec(dllexport) int32_t WINAPI XL_QueryTaskInfoEx(uint32_t task, uint8_t* info) {
    if (!info) return 0;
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
