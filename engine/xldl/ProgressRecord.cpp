/*
 * Writes a record as a magic line, key-value lines with escaped strings, one done line per range,
 * and a final check line holding an FNV-1a hash of everything before it. ParseProgress checks the
 * magic and the hash first, then parses the lines. It refuses unknown keys, bad escapes and ranges
 * outside the size, and writes *out only once the whole record has been read.
 */
#include "engine/xldl/ProgressRecord.h"

#include <cstdio>

namespace xldl {
namespace {

constexpr std::string_view kMagic = "quillet-xldl-progress 1\n";

uint64_t Checksum(std::string_view text) {  // FNV-1a: catches a torn or edited record
    uint64_t h = 1469598103934665603ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

std::string Escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        // Only '%', CR and LF are escaped, so every value stays on its own line; "a%b" becomes
        // "a%25b".
        if (c == '%' || c == '\n' || c == '\r') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

bool Unescape(std::string_view s, std::string* out) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            r += s[i];
            continue;
        }
        // A '%' needs two more characters, so "%4" at the end is refused.
        if (i + 2 >= s.size()) return false;
        // Only uppercase hex is accepted, which is what Escape writes.
        auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
        int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        r += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    *out = std::move(r);
    return true;
}

bool ParseNumber(std::string_view s, uint64_t* out) {
    // At most 19 digits can never overflow uint64_t.
    if (s.empty() || s.size() > 19) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    *out = v;
    return true;
}

}  // namespace

std::string SerializeProgress(const ProgressRecord& r) {
    std::string text(kMagic);
    text += "url " + Escape(r.url) + "\n";
    text += "name " + Escape(r.name) + "\n";
    text += "size " + std::to_string(r.size) + "\n";
    text += "etag " + Escape(r.etag) + "\n";
    text += "modified " + Escape(r.lastModified) + "\n";
    // Ranges come out in the RangeSet's sorted order.
    for (const ByteRange& range : r.done.Ranges())
        text += "done " + std::to_string(range.start) + " " + std::to_string(range.end) + "\n";
    char sum[40];
    // The hash covers the magic and every line before it, printed as 16 hex digits.
    std::snprintf(sum, sizeof sum, "check %016llx\n", static_cast<unsigned long long>(Checksum(text)));
    return text + sum;
}

bool ParseProgress(std::string_view text, ProgressRecord* out) {
    if (text.substr(0, kMagic.size()) != kMagic) return false;
    // The last "check " must start a line; everything from there must equal the expected line
    // exactly, so a wrong hash or trailing bytes refuse the record.
    size_t checkAt = text.rfind("check ");
    if (checkAt == std::string_view::npos || checkAt == 0 || text[checkAt - 1] != '\n') return false;
    char expected[40];
    std::snprintf(expected, sizeof expected, "check %016llx\n",
                  static_cast<unsigned long long>(Checksum(text.substr(0, checkAt))));
    if (text.substr(checkAt) != expected) return false;

    ProgressRecord r;
    bool haveUrl = false, haveSize = false;
    std::string_view body = text.substr(kMagic.size(), checkAt - kMagic.size());
    while (!body.empty()) {
        size_t nl = body.find('\n');
        if (nl == std::string_view::npos) return false;
        std::string_view line = body.substr(0, nl);
        body.remove_prefix(nl + 1);
        size_t sp = line.find(' ');
        if (sp == std::string_view::npos) return false;
        std::string_view key = line.substr(0, sp), value = line.substr(sp + 1);
        if (key == "url") {
            if (!Unescape(value, &r.url)) return false;
            haveUrl = true;
        } else if (key == "name") {
            if (!Unescape(value, &r.name)) return false;
        } else if (key == "size") {
            if (!ParseNumber(value, &r.size)) return false;
            haveSize = true;
        } else if (key == "etag") {
            if (!Unescape(value, &r.etag)) return false;
        } else if (key == "modified") {
            if (!Unescape(value, &r.lastModified)) return false;
        } else if (key == "done") {
            size_t sp2 = value.find(' ');
            uint64_t a = 0, b = 0;
            // A done line needs a size line before it, and SerializeProgress writes size first;
            // each range must be non-empty and end within the size.
            if (sp2 == std::string_view::npos || !ParseNumber(value.substr(0, sp2), &a) ||
                !ParseNumber(value.substr(sp2 + 1), &b) || a >= b || !haveSize || b > r.size)
                return false;
            r.done.Add(a, b);
        } else {
            return false;
        }
    }
    if (!haveUrl || !haveSize) return false;
    *out = std::move(r);
    return true;
}

}  // namespace xldl
