/*
 * Checks the text builders of the progress panel. FormatHundredths gives two decimals,
 * FormatDuration gives hours:minutes:seconds, and MakeProgressTexts turns one ProgressFigures
 * sample plus an elapsed second count into every label, the percent, the bar position and the
 * times of a poll tick. Labels carrying Chinese text are compared in UTF-8 through the local
 * converter, while the percent and time strings are compared as they come.
 */
#include "app/ProgressFormat.h"

#include <gtest/gtest.h>

#include "base/TextCodec.h"

namespace {

// Converts our text to UTF-8 so results can be compared with the UTF-8 literals in this file.
std::string Utf8(const std::string& text) { return TextToUtf8(text); }

}  // namespace

TEST(ProgressFormat, HundredthsRoundHalfAwayFromZeroAsWritten) {
    struct Case {
        double x;
        const char* text;
    };
    const Case cases[] = {
        {1.5, "1.50"},       {12, "12.00"},       {0, "0.00"},          {12.345, "12.35"},
        {0.12345 * 100, "12.35"},                 {1.005, "1.01"},      {2.675, "2.68"},
        {0.004, "0.00"},     {0.005, "0.01"},     {99.995, "100.00"},   {999.999, "1000.00"},
        {-1.005, "-1.01"},   {-0.001, "0.00"},    {1024, "1024.00"},    {1e-20, "0.00"},
        {3.0 / 1024.0 * 1024.0, "3.00"},
    };
    // Rounding goes by the decimal digits as written, not by the nearest double. 1.005 and 2.675
    // sit just below their halves in binary, yet they give 1.01 and 2.68. Halves round away from
    // zero, so -1.005 gives -1.01. 99.995 carries to 100.00, and -0.001 prints as 0.00 with no
    // minus sign.
    for (const Case& c : cases) EXPECT_EQ(FormatHundredths(c.x), c.text) << c.x;
}

TEST(ProgressFormat, DurationsAsHoursMinutesSeconds) {
    struct Case {
        int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {60, "00:01:00"}, {3725, "01:02:05"}, {36000, "10:00:00"},
        {215999, "59:59:59"}, {216000, "60:00:00"}, {360000, "100:00:00"}, {-5, "00:00:00"},
    };
    // Hours are not capped. 3725 seconds is 1 h 2 min 5 s, so 01:02:05, 360000 gives 100:00:00,
    // and a negative count shows as zero.
    for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST(ProgressFormat, PollTickLabels) {
    struct Case {
        const char* what;
        ProgressFigures f;
        const char* speed;
        const char* total;
        const char* downloaded;
        const char* peer;
        const char* percent;
        int bar;
        const char* remaining;
    };
    const Case cases[] = {
        {"just below a MB/s", {1048575, 0, 0, 0, 0, 0, 0}, "速度：1023KB", "总大小：0.00MB", "已下载：0.00MB", "P2P：0.00MB",
         "0.00%", 0, "00:00:00"},
        {"one MB/s", {1048576, 0, 0, 0, 0, 0, 0}, "速度：1MB", "总大小：0.00MB", "已下载：0.00MB", "P2P：0.00MB", "0.00%", 0,
         "00:00:00"},
        {"nothing left while still fast", {4096, 100, 100, 0, 0, 0, 1.0f}, "速度：4KB", "总大小：0.00MB", "已下载：0.00MB",
         "P2P：0.00MB", "100.00%", 100, "00:00:00"},
        {"one byte left", {1, 101, 100, 0, 0, 0, 0.99f}, "速度：0KB", "总大小：0.00MB", "已下载：0.00MB", "P2P：0.00MB",
         "99.00%", 99, "00:00:03"},
        {"1 GiB total", {0, 1073741824, 0, 0, 0, 0, 0}, "速度：0KB", "总大小：1.00GB", "已下载：0.00MB", "P2P：0.00MB", "0.00%", 0,
         "00:00:00"},
        {"a byte short of 1 GiB", {0, 1073741823, 0, 0, 0, 0, 0}, "速度：0KB", "总大小：1024.00MB", "已下载：0.00MB",
         "P2P：0.00MB", "0.00%", 0, "00:00:00"},
        {"3 MB with 1 MB from the address", {0, 0, 3 << 20, 1 << 20, 0, 0, 0}, "速度：0KB", "总大小：0.00MB",
         "已下载：3.00MB", "P2P：2.00MB", "0.00%", 0, "00:00:00"},
        {"percentage", {0, 0, 0, 0, 0, 0, 0.12345f}, "速度：0KB", "总大小：0.00MB", "已下载：0.00MB", "P2P：0.00MB", "12.35%",
         12, "00:00:00"},
        {"gigabytes chosen by downloaded", {2 << 20, int64_t(3) << 30, int64_t(3) << 29, int64_t(3) << 29, 8, 8, 0.5f},
         "速度：2MB", "总大小：3.00GB", "已下载：1.50GB", "P2P：0.00GB", "50.00%", 50, "00:12:50"},
    };
    // The cases pin how speed is shown: whole KB below 1 MB/s, so 1048575 bytes is 1023.99 KB and
    // shows 1023KB, and whole MB from 1048576 up. A total of 1073741823 bytes is 1023.999999 MB,
    // shown 1024.00MB, and one more byte switches to 1.00GB. The total picks its own unit, while
    // downloaded and P2P share the unit chosen by downloaded. P2P is downloaded minus what came
    // from the address, 3 MB minus 1 MB. The bar truncates the percentage, so 12.345% gives 12.
    for (const Case& c : cases) {
        ProgressTexts t = MakeProgressTexts(c.f, 0);
        EXPECT_EQ(Utf8(t.speed), c.speed) << c.what;
        EXPECT_EQ(Utf8(t.total), c.total) << c.what;
        EXPECT_EQ(Utf8(t.downloaded), c.downloaded) << c.what;
        EXPECT_EQ(Utf8(t.peer), c.peer) << c.what;
        EXPECT_EQ(t.percent, c.percent) << c.what;
        EXPECT_EQ(t.barPosition, c.bar) << c.what;
        EXPECT_EQ(t.remaining, c.remaining) << c.what;
    }
    // Sources show as usable over total, and the elapsed string comes from the second argument, so
    // 3725 reads 01:02:05.
    ProgressFigures sources;
    sources.sources = 8;
    sources.usableSources = 3;
    EXPECT_EQ(Utf8(MakeProgressTexts(sources, 3725).resources), "资源数：3/8");
    EXPECT_EQ(MakeProgressTexts(sources, 3725).elapsed, "01:02:05");
}
