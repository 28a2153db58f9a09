// UniqueResource — the generic move-only owner behind every typed owner of the program (WinHandles.h,
// WinOwners.h, the engine's sockets and WinHTTP handles). A module declares its own handle kind by naming
// the empty value and the one function that closes it:
//     struct SocketTraits { using Type = int; static Type Invalid() noexcept { return -1; }
//                           static void Close(Type s) noexcept { close(s); } };
//     using UniqueSocket = UniqueResource<SocketTraits>;
// or, when the empty value is null, UniqueNullable<HINTERNET, WinHttpCloseHandle>.
// Portable: it names no platform type itself.
#pragma once

#include <utility>

template <typename Traits>
class UniqueResource {
public:
    using Type = typename Traits::Type;

    UniqueResource() noexcept : value_(Traits::Invalid()) {}
    explicit UniqueResource(Type value) noexcept : value_(value) {}
    ~UniqueResource() { reset(); }

    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    [[nodiscard]] Type get() const noexcept { return value_; }
    [[nodiscard]] bool valid() const noexcept { return value_ != Traits::Invalid(); }
    explicit operator bool() const noexcept { return valid(); }

    // Closes what is held and takes `value` instead.
    void reset(Type value = Traits::Invalid()) noexcept {
        Type old = std::exchange(value_, value);
        if (old != Traits::Invalid()) Traits::Close(old);
    }
    // Gives up ownership without closing.
    [[nodiscard]] Type release() noexcept { return std::exchange(value_, Traits::Invalid()); }
    // For creating functions with an out-parameter: closes what is held and returns the empty slot.
    [[nodiscard]] Type* put() noexcept {
        reset();
        return &value_;
    }

private:
    Type value_;
};

// Traits for the common case: the empty value is null and one function closes.
template <typename T, auto CloseFunction>
struct NullableTraits {
    using Type = T;
    static constexpr Type Invalid() noexcept { return nullptr; }
    static void Close(Type value) noexcept { CloseFunction(value); }
};
template <typename T, auto CloseFunction>
using UniqueNullable = UniqueResource<NullableTraits<T, CloseFunction>>;
