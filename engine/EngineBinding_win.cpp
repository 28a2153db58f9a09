/*
 * Loads the engine library on demand and resolves each exported function once, caching its address
 * in functions_ by its Function index. Each forwarding method calls Resolve, casts the address to
 * the matching WINAPI pointer type and calls it, or returns 0 when Resolve finds nothing and
 * leaves the reason in problem_. Neither a failed load nor a failed lookup is cached, so later
 * calls try again.
 */
#include "engine/EngineBinding.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "base/TextCodec.h"

namespace {

// argumentBytes is 4 for each 32-bit argument: XL_QueryTaskInfoEx takes two and has 8, and
// XL_CreateTaskByThunder takes five and has 20.
struct FunctionInfo {
    const char* name;
    int argumentBytes;  // for the decorated stdcall name
};

// In the order of EngineBinding::Function.
constexpr FunctionInfo kFunctions[] = {
    {"XL_Init", 0},          {"XL_CreateTask", 4},           {"XL_StartTask", 4},
    {"XL_QueryTaskInfoEx", 8}, {"XL_StopTask", 4},           {"XL_DeleteTask", 4},
    {"XL_CreateTaskByThunder", 20}, {"XL_CreateBTTaskByThunder", 4},
};

using Call0 = int32_t(WINAPI*)();
using CallU = int32_t(WINAPI*)(uint32_t);
using CallP = int32_t(WINAPI*)(const void*);
using CallUP = int32_t(WINAPI*)(uint32_t, void*);
using Call5P = int32_t(WINAPI*)(const void*, const void*, const void*, const void*, const void*);

// Any backslash, slash or colon counts as a path, so both "C:x.dll" and "sub/x.dll" qualify.
bool HasPath(const std::wstring& name) { return name.find_first_of(L"\\/:") != std::wstring::npos; }

}  // namespace

EngineBinding::EngineBinding(std::wstring library) : libraryName_(std::move(library)) {}

EngineBinding::~EngineBinding() = default;

void EngineBinding::LibraryTraits::Close(void* module) noexcept { FreeLibrary(static_cast<HMODULE>(module)); }

bool EngineBinding::Load() {
    // A loaded library is kept until the binding is destroyed.
    if (library_) return true;
    HMODULE module = nullptr;
    if (HasPath(libraryName_)) {
        // the library's own dependencies are looked for beside it
        module = LoadLibraryExW(libraryName_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    } else {
        // do NOT search the current directory: whoever controls it could plant a library of that name
        module = LoadLibraryExW(libraryName_.c_str(), nullptr,
                                LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (!module && GetLastError() == ERROR_INVALID_PARAMETER)  // a system without these search flags
            module = LoadLibraryW(libraryName_.c_str());
    }
    if (!module) {
        // The error code is read from whichever load attempt ran last.
        problem_ = {Missing::Library, TextFromWide(libraryName_), GetLastError()};
        return false;
    }
    library_.reset(module);
    // Only a library problem is cleared; a function that was missing stays reported.
    if (problem_.missing == Missing::Library) problem_ = {};
    return true;
}

void* EngineBinding::Resolve(Function function) {
    // A null slot means not yet found, so a function that failed is looked up again on its next
    // call.
    if (functions_[function]) return functions_[function];
    if (!Load()) return nullptr;
    const FunctionInfo& info = kFunctions[function];
    const auto module = static_cast<HMODULE>(library_.get());
    char underscored[64], suffixed[64];
    // For XL_QueryTaskInfoEx these give "_XL_QueryTaskInfoEx@8" and "XL_QueryTaskInfoEx@8".
    std::snprintf(underscored, sizeof underscored, "_%s@%d", info.name, info.argumentBytes);
    std::snprintf(suffixed, sizeof suffixed, "%s@%d", info.name, info.argumentBytes);
    // The plain name is tried first, then the underscored and then the suffixed decoration; the
    // first address found is cached.
    for (const char* name : {info.name, static_cast<const char*>(underscored), static_cast<const char*>(suffixed)}) {
        if (FARPROC address = GetProcAddress(module, name)) {
            functions_[function] = reinterpret_cast<void*>(address);
            return functions_[function];
        }
    }
    // The undecorated name is recorded, whichever spellings were tried.
    problem_ = {Missing::Function, info.name, ERROR_PROC_NOT_FOUND};
    return nullptr;
}

int32_t EngineBinding::Init() {
    void* f = Resolve(kInit);
    // A 0 here can be the engine's own result or an unreachable function; LastProblem tells which.
    return f ? reinterpret_cast<Call0>(f)() : 0;
}

EngineTask EngineBinding::CreateTask(const void* params) {
    void* f = Resolve(kCreateTask);
    // The signed result is converted to the unsigned handle type, so -1 becomes 0xFFFFFFFF.
    return f ? EngineTask(reinterpret_cast<CallP>(f)(params)) : 0;
}

int32_t EngineBinding::StartTask(EngineTask task) {
    void* f = Resolve(kStartTask);
    return f ? reinterpret_cast<CallU>(f)(task) : 0;
}

int32_t EngineBinding::QueryTaskInfoEx(EngineTask task, void* info) {
    void* f = Resolve(kQueryTaskInfoEx);
    return f ? reinterpret_cast<CallUP>(f)(task, info) : 0;
}

int32_t EngineBinding::StopTask(EngineTask task) {
    void* f = Resolve(kStopTask);
    return f ? reinterpret_cast<CallU>(f)(task) : 0;
}

int32_t EngineBinding::DeleteTask(EngineTask task) {
    void* f = Resolve(kDeleteTask);
    return f ? reinterpret_cast<CallU>(f)(task) : 0;
}

int32_t EngineBinding::CreateTaskByThunder(const void* text1, const void* text2, const void* text3,
                                           const void* bytes4, const void* text5) {
    void* f = Resolve(kCreateTaskByThunder);
    return f ? reinterpret_cast<Call5P>(f)(text1, text2, text3, bytes4, text5) : 0;
}

int32_t EngineBinding::CreateBtTaskByThunder(const void* text) {
    void* f = Resolve(kCreateBtTaskByThunder);
    return f ? reinterpret_cast<CallP>(f)(text) : 0;
}
