// WinHandles — owners of the kernel's handles: threads, events, processes, files, loaded modules, global
// memory. Only windows.h, so the engine DLL and the HTTP layer can use them without the drawing headers
// that WinOwners.h brings.
#pragma once

#include <windows.h>

#include "base/UniqueResource.h"

// ---- kernel objects ---------------------------------------------------------------------------------------
// Threads, events, waitable timers, mutexes, processes: null means "none".
using UniqueHandle = UniqueNullable<HANDLE, CloseHandle>;

// CreateFileW and FindFirstFileW report failure as INVALID_HANDLE_VALUE, not null.
struct FileHandleTraits {
    using Type = HANDLE;
    static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Type value) noexcept { CloseHandle(value); }
};
using UniqueFileHandle = UniqueResource<FileHandleTraits>;

using UniqueModule = UniqueNullable<HMODULE, FreeLibrary>;
using UniqueHGlobal = UniqueNullable<HGLOBAL, GlobalFree>;
