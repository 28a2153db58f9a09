#include "engine/xldl/SafeFileName.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace xldl {
namespace {

// Length of the valid UTF-8 sequence at s (1..4), or 0 when the bytes there are not one.
size_t Utf8SequenceLength(std::string_view s) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    if (n == 2 && c < 0xC2) return 0;  // overlong
    return n;
}

bool IsReservedDeviceName(std::string_view stem) {
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
    std::string upper;
    for (char c : stem) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* n : kNames)
        if (upper == n) return true;
    if (upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
        upper[3] >= '0' && upper[3] <= '9')
        return true;
    return false;
}

// Cuts to at most max bytes on a character boundary.
std::string CutUtf8(const std::string& s, size_t max) {
    if (s.size() <= max) return s;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

}  // namespace

std::string SafeFileName(std::string_view untrusted) {
    std::string out;
    while (!untrusted.empty()) {
        size_t n = Utf8SequenceLength(untrusted);
        if (n == 0) {
            out += '_';
            untrusted.remove_prefix(1);
            continue;
        }
        unsigned char c = static_cast<unsigned char>(untrusted[0]);
        if (n == 1 && (c < 0x20 || c == 0x7F || std::strchr("<>:\"/\\|?*", c))) {
            out += '_';  // separators, drive colons, wildcards and controls
        } else {
            out.append(untrusted.data(), n);
        }
        untrusted.remove_prefix(n);
    }
    // Windows drops trailing dots and blanks (so "evil.exe." would become "evil.exe"); leading blanks are
    // legal but invisible, so they go too
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    while (!out.empty() && out.front() == ' ') out.erase(out.begin());
    if (out.empty()) out = "download";

    size_t dot = out.find('.');
    if (IsReservedDeviceName(std::string_view(out).substr(0, dot))) out.insert(out.begin(), '_');

    if (out.size() > kMaxNameBytes) {
        size_t ext = out.rfind('.');
        std::string extension = (ext != std::string::npos && out.size() - ext <= 16) ? out.substr(ext) : "";
        out = CutUtf8(out.substr(0, out.size() - extension.size()), kMaxNameBytes - extension.size()) + extension;
    }
    return out;
}

std::string NumberedName(const std::string& name, int n) {
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos) dot = name.size();  // ".bashrc" has no extension
    return name.substr(0, dot) + "(" + std::to_string(n) + ")" + name.substr(dot);
}

std::string PartialFileName(const Url& url, const std::string& safeName) {
    std::string key = url.scheme + "://" + url.host + ":" + std::to_string(url.port) + url.target.substr(0, url.target.find('?'));
    uint32_t h = 2166136261u;  // FNV-1a: short, stable across runs and platforms
    for (char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(h));
    return safeName + "." + hex + ".part";
}

}  // namespace xldl
