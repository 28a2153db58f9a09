// ThreadLauncher — starts a detached thread for a task's run. On Windows the thread holds a reference on
// the module its code lives in and drops it as its very last act (FreeLibraryAndExitThread), so an
// application that unloads the engine while a task winds down never pulls the code out from under it.
#pragma once

#include <functional>

namespace xldl {

// False when the thread cannot be started (no memory, no thread); body has not run then. May throw
// std::bad_alloc only when copying body needs memory that is not there.
bool LaunchDetached(std::function<void()> body);

}  // namespace xldl
