#include "app/ProgressFormat.h"

#include <cmath>
#include <cstdio>

#include "base/TextCodec.h"

namespace {

constexpr double kTolerance = 1e-7;  // "at least 1024" holds for values a hair below from float arithmetic

std::string Decimal(int64_t n) { return std::to_string(n); }

std::string TwoDigits(int64_t n) {
    std::string out = n < 10 ? "0" : "";
    out += std::to_string(n);
    return out;
}

}  // namespace

std::string FormatHundredths(double x) {
    if (!std::isfinite(x)) return "0.00";
    char buf[64];
    if (std::fabs(x) >= 1e15) {
        std::snprintf(buf, sizeof buf, "%.2f", x);
        return buf;
    }
    // the decimal reading of x (15 significant digits), then rounded on those digits
    std::snprintf(buf, sizeof buf, "%.15g", x);
    std::string text = buf;
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    if (text.find('e') != std::string::npos) {  // tiny magnitudes: nothing survives two decimals
        std::snprintf(buf, sizeof buf, "%.2f", negative ? -std::fabs(x) : std::fabs(x));
        std::string out = buf;
        return out == "-0.00" ? "0.00" : out;
    }
    size_t point = text.find('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string frac = point == std::string::npos ? "" : text.substr(point + 1);
    frac.resize(std::max<size_t>(frac.size(), 3), '0');
    std::string digits = whole + frac.substr(0, 2);  // the value in hundredths, as decimal digits
    if (frac[2] >= '5') {                            // half away from zero: on the magnitude
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
        if (i < 0) digits.insert(digits.begin(), '1');
        else ++digits[static_cast<size_t>(i)];
    }
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    std::string out = digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
    size_t lead = out.find_first_not_of('0');
    if (lead != std::string::npos && out[lead] != '.') out.erase(0, lead);
    else if (lead != std::string::npos) out.erase(0, lead - 1);
    if (negative && out != "0.00") out.insert(out.begin(), '-');
    return out;
}

std::string FormatDuration(int64_t seconds) {
    if (seconds <= 0) return "00:00:00";
    return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
}

ProgressTexts MakeProgressTexts(const ProgressFigures& f, int64_t elapsedSeconds) {
    ProgressTexts t;
    double s = f.speed;
    if (s / 1024.0 >= 1024.0 - kTolerance)
        t.speed = Utf8ToText(u8"速度：") + Decimal(static_cast<int64_t>(std::trunc(s / 1048576.0))) + "MB";
    else
        t.speed = Utf8ToText(u8"速度：") + Decimal(static_cast<int64_t>(std::trunc(s / 1024.0))) + "KB";

    double total = static_cast<double>(f.total);
    if (total / 1048576.0 >= 1024.0 - kTolerance)
        t.total = Utf8ToText(u8"总大小：") + FormatHundredths(total / 1073741824.0) + "GB";
    else
        t.total = Utf8ToText(u8"总大小：") + FormatHundredths(total / 1048576.0) + "MB";

    double d = static_cast<double>(f.downloaded);
    double peer = static_cast<double>(f.downloaded - f.ownAddress);
    bool gigabytes = d / 1048576.0 >= 1024.0 - kTolerance;
    double unit = gigabytes ? 1073741824.0 : 1048576.0;
    const char* unitName = gigabytes ? "GB" : "MB";
    t.downloaded = Utf8ToText(u8"已下载：") + FormatHundredths(d / unit) + unitName;
    t.peer = Utf8ToText(u8"P2P：") + FormatHundredths(peer / unit) + unitName;

    t.resources = Utf8ToText(u8"资源数：") + Decimal(f.usableSources) + "/" + Decimal(f.sources);

    double percent = static_cast<double>(f.fraction) * 100.0;
    t.barPosition = std::isfinite(percent) ? static_cast<int>(std::trunc(percent)) : 0;
    t.percent = FormatHundredths(percent) + "%";

    // Nothing to wait for at speed 0 (the quotient would be infinite) or when nothing is left (a total the
    // engine does not know yet reads 0): the remaining time is 0 then, never a guess of two seconds.
    int64_t remaining = 0;
    if (f.speed > 0 && total > d) {
        double r = std::trunc((total - d) / s + 2.0);
        if (std::isfinite(r) && std::fabs(r) < 9.2e18) remaining = static_cast<int64_t>(r);
    }
    t.remaining = FormatDuration(remaining);
    t.elapsed = FormatDuration(elapsedSeconds);
    return t;
}
