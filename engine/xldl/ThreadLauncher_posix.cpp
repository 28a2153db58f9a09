#include "engine/xldl/ThreadLauncher.h"

#include <thread>

namespace xldl {

bool LaunchDetached(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (...) {  // std::system_error (no thread) or std::bad_alloc (no memory for its state)
        return false;
    }
}

}  // namespace xldl
