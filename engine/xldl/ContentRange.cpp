/*
 * Parses a Content-Range value by trimming blanks, splitting on the slash and then the dash, and
 * checking each number with Number. The result is copied to out only after every check passes, so
 * a refused value leaves out as it was.
 */
#include "engine/xldl/ContentRange.h"

namespace xldl {
namespace {

bool Number(std::string_view s, int64_t* out) {
    // Eighteen digits at most keep v below 10^18, under the int64 limit, so the loop cannot
    // overflow.
    if (s.empty() || s.size() > 18) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

}  // namespace

bool ParseContentRange(std::string_view v, ContentRange* out) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    if (v.substr(0, 6) != "bytes ") return false;
    v.remove_prefix(6);
    size_t slash = v.find('/');
    if (slash == std::string_view::npos) return false;
    std::string_view range = v.substr(0, slash), size = v.substr(slash + 1);
    ContentRange r;
    if (size != "*" && !Number(size, &r.total)) return false;
    if (range != "*") {
        size_t dash = range.find('-');
        if (dash == std::string_view::npos) return false;
        if (!Number(range.substr(0, dash), &r.first) || !Number(range.substr(dash + 1), &r.last)) return false;
        if (r.first > r.last || (r.total >= 0 && r.last >= r.total)) return false;
    } else if (r.total < 0) {
        return false;  // "bytes */*" says nothing at all
    }
    *out = r;
    return true;
}

}  // namespace xldl
