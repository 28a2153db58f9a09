/*
 * Checks the request-id helpers. FormatUnixTimestamp turns a wall time into seconds or
 * milliseconds text, and UnixTimestamp and RandomDigits read the clock and a digit source.
 * MakeLogId base64-encodes a timestamp, a dot and random digits. RequestIdOverride pins both the
 * clock and the digits for its scope, so the last case can compare exact strings, and the digit
 * source keeps its position across calls made inside that scope.
 */
#include "http/RequestIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Base64 decoding, only for checking what MakeLogId encoded.
std::string Base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        // Each character adds six bits, and once eight or more are held, the oldest eight are
        // emitted and count drops by eight. Two characters therefore give one byte with four bits
        // left over. Only the bits below count are read, through the shift and the 0xFF mask, and
        // padding ends the loop.
        bits = bits << 6 | uint32_t(alphabet.find(c));
        if ((count += 6) >= 8) out += char(bits >> (count -= 8) & 0xFF);
    }
    return out;
}

WallTime AtUnixMillis(long long ms) { return WallTime(std::chrono::milliseconds(ms)); }

}  // namespace

TEST(RequestIds, FormatUnixTimestamp) {
    struct Case { long long unixMillis; bool secondsOnly; std::string text; const char* why; };
    const Case cases[] = {
        // 1970-01-02 08:00:00.005 on the UTC+8 wall clock
        {86400005, false, "86400005", "milliseconds padded to three digits"},
        {86400005, true, "86400", "seconds only are the seconds"},
        {86400000, false, "86400000", "zero milliseconds"},
        {1700000000123, false, "1700000000123", "present date: 13 digits"},
        {1700000000123, true, "1700000000", "present date: 10 digits"},
        {0, false, "0000", "the epoch"},
        {-1500, false, "0000", "a clock before 1970 gives 0"},
    };
    // Milliseconds text is the seconds followed by the millisecond remainder padded to three
    // digits: 86400005 gives 86400 and 005. The epoch therefore reads 0000, not 0, and a time
    // before the epoch is held at that same value.
    for (const Case& c : cases)
        EXPECT_EQ(FormatUnixTimestamp(AtUnixMillis(c.unixMillis), c.secondsOnly), c.text) << c.why;
}

TEST(RequestIds, UnixTimestampIsUnixTimeNow) {
    auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    // Reading the clock just before and just after the call checks UnixTimestamp against the
    // system clock in milliseconds without needing an exact match.
    long long stamp = std::stoll(UnixTimestamp());
    auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    // Present-day seconds have ten digits.
    EXPECT_EQ(UnixTimestamp(true).size(), 10u);
}

TEST(RequestIds, RandomDigits) {
    struct Case { int count; size_t length; };
    // A count of zero or below falls back to 19 digits, the same length the default argument
    // gives.
    const Case cases[] = {{0, 19}, {16, 16}, {1, 1}, {19, 19}, {-3, 19}};
    for (const Case& c : cases) {
        std::string digits = RandomDigits(c.count);
        EXPECT_EQ(digits.size(), c.length) << c.count;
        EXPECT_TRUE(AllDigits(digits)) << digits;
    }
    EXPECT_EQ(RandomDigits().size(), 19u);
    // Back-to-back calls (same clock tick) must still differ; 19 equal digits by chance is 1 in 10^19.
    EXPECT_NE(RandomDigits(), RandomDigits());
    // every digit turns up
    std::string many = RandomDigits(2000);
    for (char d = '0'; d <= '9'; ++d) EXPECT_NE(many.find(d), std::string::npos) << d;
}

TEST(RequestIds, MakeLogId) {
    std::string logId = MakeLogId();
    EXPECT_EQ(logId.size(), 44u);
    std::string decoded = Base64Decode(logId);
    ASSERT_EQ(decoded.size(), 33u);
    EXPECT_EQ(decoded[13], '.');
    EXPECT_TRUE(AllDigits(decoded.substr(0, 13))) << decoded;
    EXPECT_TRUE(AllDigits(decoded.substr(14))) << decoded;
}

TEST(RequestIds, OverrideMakesIdsRepeatable) {
    {
        RequestIdOverride fixed(AtUnixMillis(1700000000123), "0123456789");
        EXPECT_EQ(UnixTimestamp(), "1700000000123");
        EXPECT_EQ(RandomDigits(12), "012345678901");
        // The ten-digit source is used in a cycle and its position carries across calls:
        // RandomDigits(12) took 0 through 9 and then 0 and 1, so MakeLogId's 19 digits begin at 2.
        EXPECT_EQ(Base64Decode(MakeLogId()), "1700000000123.2345678901234567890");
    }
    // Leaving the scope ends the override.
    EXPECT_NE(UnixTimestamp(), "1700000000123");  // the real clock again
}
