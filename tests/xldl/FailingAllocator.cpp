// The test program's own operator new and delete, so a test can make allocations fail as they do in a
// 32-bit process whose address space is used up (FailingAllocations in TestSupport.h). Everything else
// allocates as usual, through malloc and free (which the sanitizers still watch).
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "tests/xldl/TestSupport.h"

namespace {

std::atomic<size_t> g_failFrom{SIZE_MAX};
thread_local bool t_failAll = false;

void* Allocate(size_t n) noexcept {
    if (t_failAll || n >= g_failFrom.load(std::memory_order_relaxed)) return nullptr;
    return std::malloc(n ? n : 1);
}

}  // namespace

namespace xldltest {

FailingAllocations::FailingAllocations(size_t fromBytes, bool everythingOnThisThread)
    : previous_(g_failFrom.exchange(fromBytes)), thisThread_(everythingOnThisThread) {
    if (thisThread_) t_failAll = true;
}

FailingAllocations::~FailingAllocations() {
    if (thisThread_) t_failAll = false;
    g_failFrom = previous_;
}

}  // namespace xldltest

void* operator new(size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
