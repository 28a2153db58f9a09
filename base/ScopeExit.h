// ScopeExit — runs a function when the scope ends, on every path out of it (return, break, exception).
//
// For the one-off clean-ups that have no handle to own: forgetting borrowed pointers, putting a flag back.
// Handles of the system belong in the typed owners of WinOwners.h instead.
//     ScopeExit restore([&] { busy = false; });
#pragma once

#include <utility>

template <typename F>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(F f) noexcept : f_(std::move(f)) {}
    ~ScopeExit() {
        if (armed_) f_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // The work is done some other way after all: run nothing.
    void Dismiss() noexcept { armed_ = false; }

private:
    F f_;
    bool armed_ = true;
};
