// EngineBinding — the real EngineApi: calls into the download engine library (xldl.dll).
//
// The library is loaded by name on the first call, and each function is looked up by its exported name on
// its own first call, so the program starts (and shows its window) even when the engine is absent or older
// than we expect. A call that cannot reach its function returns 0, and Problem() says what was missing —
// the library (with the system's error code) or the function's name — so the user can be told.
//
// Functions are stdcall. Our own xldl.dll exports plain names ("XL_Init"); a library linked without a .def
// file exports stdcall names decorated with their argument size ("_XL_Init@0" or "XL_Init@0"), and those are
// tried next.
//
// Calls are made from the user-interface thread only; the binding keeps no lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/UniqueResource.h"
#include "engine/EngineApi.h"

class EngineBinding final : public EngineApi {
public:
    enum class Missing { Nothing, Library, Function };
    struct Problem {
        Missing missing = Missing::Nothing;
        std::string name;          // the library as it was asked for, or the function; our text encoding
        uint32_t systemError = 0;  // GetLastError of the failed load or lookup
    };

    // library: a bare file name (looked for in the program's directory and the system's directories, never
    // the current directory) or a full path.
    explicit EngineBinding(std::wstring library = L"xldl.dll");
    EngineBinding(const EngineBinding&) = delete;
    EngineBinding& operator=(const EngineBinding&) = delete;
    ~EngineBinding() override;

    int32_t Init() override;
    EngineTask CreateTask(const void* params) override;
    int32_t StartTask(EngineTask task) override;
    int32_t QueryTaskInfoEx(EngineTask task, void* info) override;
    int32_t StopTask(EngineTask task) override;
    int32_t DeleteTask(EngineTask task) override;
    int32_t CreateTaskByThunder(const void* text1, const void* text2, const void* text3, const void* bytes4,
                                const void* text5) override;
    int32_t CreateBtTaskByThunder(const void* text) override;

    // The latest failure to reach the engine; Missing::Nothing while every call has found its function.
    const Problem& LastProblem() const noexcept { return problem_; }
    // Loads the library now (if not yet loaded); false when it cannot be loaded.
    bool Load();

private:
    enum Function { kInit, kCreateTask, kStartTask, kQueryTaskInfoEx, kStopTask, kDeleteTask,
                    kCreateTaskByThunder, kCreateBtTaskByThunder, kFunctionCount };
    void* Resolve(Function function);

    // The loaded library (an HMODULE; this header stays free of windows.h), freed with the binding.
    struct LibraryTraits {
        using Type = void*;
        static Type Invalid() noexcept { return nullptr; }
        static void Close(Type module) noexcept;
    };

    std::wstring libraryName_;
    UniqueResource<LibraryTraits> library_;
    std::array<void*, kFunctionCount> functions_{};
    Problem problem_;
};
