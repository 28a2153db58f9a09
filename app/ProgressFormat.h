// ProgressFormat — the numbers of the download statistics as the main window and quillet-cli show them:
// the two-decimal format F, the duration format D, and the poll tick's label texts built from one
// EngineTaskInfo reading (speed, total size, downloaded, peer traffic, resources, percentage, remaining
// time). Portable, so the rules are tested natively and shared by the window and the command line.
#pragma once

#include <cstdint>
#include <string>

// F: x rounded half away from zero to two decimals, written with exactly two ("1.50", "12.00", "0.00").
// The value is rounded as it reads in decimal (12.345 gives "12.35" though the double is 12.34499...).
std::string FormatHundredths(double x);

// D: seconds as "hh:mm:ss", each field at least two digits; 0 gives "00:00:00". Hours are not reduced
// (100 hours read "100:00:00"); a negative count (a total smaller than what was downloaded) reads
// "00:00:00" rather than a string of minus signs.
std::string FormatDuration(int64_t seconds);

struct ProgressFigures {  // one reading of the engine's task information
    int32_t speed = 0;        // "当前进度", bytes per second
    int64_t total = 0;        // "文件总大小"
    int64_t downloaded = 0;   // "已下载进度"
    int64_t ownAddress = 0;   // "原始资源共享字节数"
    int32_t sources = 0;      // "总资源数"
    int32_t usableSources = 0;  // "可用资源数"
    float fraction = 0;       // "下载进度", 0 to 1
};

struct ProgressTexts {  // in our text encoding (base/TextCodec.h)
    std::string speed;       // "速度：1023KB"
    std::string total;       // "总大小：1.00GB"
    std::string downloaded;  // "已下载：3.00MB"
    std::string peer;        // "P2P：2.00MB"
    std::string resources;   // "资源数：3/8"
    std::string percent;     // "12.35%"
    int barPosition = 0;     // trunc(fraction × 100)
    std::string remaining;   // D(trunc((total − downloaded) / speed + 2)); "00:00:00" at speed 0 or when the
                             // total is not above what was downloaded
    std::string elapsed;     // D(elapsed seconds)
};

ProgressTexts MakeProgressTexts(const ProgressFigures& figures, int64_t elapsedSeconds);
