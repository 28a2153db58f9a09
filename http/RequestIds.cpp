/*
 * Builds timestamps from the UTC system clock and digits from a per-thread Mersenne Twister,
 * unless a RequestIdOverride is alive; then both come from the one shared Override. overrideMutex
 * is held only while that state is read, and the generator needs no lock because each thread owns
 * its own.
 */
#include "http/RequestIds.h"

#include "http/TextFunctions.h"

#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace {

struct Override {
    WallTime now;
    std::string digits;
    // Keeps growing across RandomDigits calls, so consecutive calls continue the cycle of digits
    // instead of restarting it.
    size_t next = 0;
};

std::mutex overrideMutex;
std::optional<Override> activeOverride;  // guarded by overrideMutex

WallTime Now() {
    std::lock_guard lock(overrideMutex);
    return activeOverride ? activeOverride->now : std::chrono::system_clock::now();
}

// One generator per thread, seeded once from the system's entropy and the clock. (Reseeding from the tick
// count at every call would hand two calls within one tick the same "random" digits.)
std::mt19937& Generator() {
    thread_local std::mt19937 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(),
                           unsigned(std::chrono::high_resolution_clock::now().time_since_epoch().count()),
                           unsigned(std::hash<std::thread::id>()(std::this_thread::get_id()))};
        return std::mt19937(seed);
    }();
    return generator;
}

}  // namespace

std::string FormatUnixTimestamp(WallTime now, bool secondsOnly) {
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // A clock before 1970 is clamped, giving "0000", or "0" with secondsOnly.
    if (ms < 0) ms = 0;
    std::string text = std::to_string(ms / 1000);
    if (secondsOnly) return text;
    // For ms 5007 the seconds are "5" and millis 7 is written "007": the field is always three
    // zero-padded digits.
    int millis = int(ms % 1000);
    text += char('0' + millis / 100);
    text += char('0' + millis / 10 % 10);
    text += char('0' + millis % 10);
    return text;
}

std::string UnixTimestamp(bool secondsOnly) { return FormatUnixTimestamp(Now(), secondsOnly); }

std::string RandomDigits(int count) {
    if (count <= 0) count = 19;
    std::string out;
    out.reserve(size_t(count));
    {
        std::lock_guard lock(overrideMutex);
        if (activeOverride) {
            for (int i = 0; i < count; ++i) {
                // With digits "12", a call for 3 gives "121" and the next call starts at "2"; the
                // modulo wraps the index.
                out += activeOverride->digits[activeOverride->next++ % activeOverride->digits.size()];
            }
            return out;
        }
    }
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < count; ++i) out += char('0' + digit(Generator()));
    return out;
}

std::string MakeLogId() { return Base64Encode(UnixTimestamp() + "." + RandomDigits(19)); }

RequestIdOverride::RequestIdOverride(WallTime now, std::string digits) {
    std::lock_guard lock(overrideMutex);
    // An empty digit string becomes "0", so the modulo in RandomDigits never divides by zero.
    activeOverride = Override{now, digits.empty() ? std::string(1, '0') : std::move(digits)};
}

RequestIdOverride::~RequestIdOverride() {
    std::lock_guard lock(overrideMutex);
    activeOverride.reset();
}
