#include "engine/xldl/ThreadLauncher.h"

#include <system_error>
#include <thread>

namespace xldl {

bool LaunchDetached(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace xldl
