// RequestIds — the identifiers the share service expects in its queries: the millisecond timestamp, the
// random digits after "&t=0." and the logid built from both.
//
// The service's timestamps are Unix time. The wall clock of China (UTC+8) minus 1970-01-01 08:00:00 is
// exactly that, so we compute it from the system's UTC clock: the result is the same on every machine
// whatever its time zone, and seconds and milliseconds come from one reading of the clock, so the value
// never steps backwards across a second boundary.
#pragma once

#include <chrono>
#include <string>

using WallTime = std::chrono::system_clock::time_point;

// Seconds since 1970-01-01 00:00:00 UTC followed by the millisecond field as three digits (13 digits for
// present dates); with secondsOnly the seconds alone (10 digits for present dates). Never negative: a clock
// before 1970 gives 0.
std::string UnixTimestamp(bool secondsOnly = false);
std::string FormatUnixTimestamp(WallTime now, bool secondsOnly = false);

// `count` independent uniform decimal digits; count 0 (or below) means 19.
std::string RandomDigits(int count = 0);

// Base64 of UnixTimestamp() + "." + RandomDigits(19): 44 characters for a 13-digit timestamp.
std::string MakeLogId();

// For tests: while one of these lives, the functions above read this fixed time and take their digits from
// `digits` in turn (repeating; digits must be non-empty). Not for use by more than one test at a time.
class RequestIdOverride {
public:
    RequestIdOverride(WallTime now, std::string digits);
    ~RequestIdOverride();
    RequestIdOverride(const RequestIdOverride&) = delete;
    RequestIdOverride& operator=(const RequestIdOverride&) = delete;
};
