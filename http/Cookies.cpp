#include "http/Cookies.h"

#include "base/TextCodec.h"
#include "base/TextSearch.h"

#include <algorithm>
#include <vector>

namespace {

const std::string_view kFullWidthSpace = "\xA1\xA1";

// Length of the space character at text[pos], 0 when the character there is no space.
size_t SpaceAt(std::string_view text, size_t pos) {
    size_t len = TextCharLength(text, pos);
    if (len == 1 && text[pos] == ' ') return 1;
    if (len == 2 && text.substr(pos, 2) == kFullWidthSpace) return 2;
    return 0;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Every piece between separators, empty ones included.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> items;
    size_t done = 0;
    for (int p = FindText(text, separator, 1); p > 0; p = FindText(text, separator, int(done) + 1)) {
        items.push_back(text.substr(done, size_t(p) - 1 - done));
        done = size_t(p) - 1 + separator.size();
    }
    items.push_back(text.substr(done));
    return items;
}

// A jar or returned-cookies text as its items. Empty items are dropped: an empty pair in the Cookie header
// ("a=1; ; b=2") is malformed and carries nothing.
std::vector<std::string> CookieItems(std::string_view text) {
    std::vector<std::string> items;
    for (std::string_view item : Split(text, ";")) {
        if (!item.empty()) items.emplace_back(item);
    }
    return items;
}

constexpr std::string_view kSetCookie = "Set-Cookie:";

}  // namespace

std::string TrimSpaces(std::string_view text) {
    size_t first = text.size(), last = 0;  // [first, last) spans the characters that are not spaces
    for (size_t i = 0; i < text.size();) {
        size_t len = TextCharLength(text, i);
        if (!SpaceAt(text, i)) {
            first = std::min(first, i);
            last = i + len;
        }
        i += len;
    }
    return first < last ? std::string(text.substr(first, last - first)) : std::string();
}

std::string RemoveSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t len = TextCharLength(text, i);
        if (!SpaceAt(text, i)) out.append(text, i, len);
        i += len;
    }
    return out;
}

std::string CookieName(std::string_view item) {
    int eq = FindText(item, "=");
    return TrimSpaces(eq < 0 ? item : item.substr(0, size_t(eq) - 1));
}

std::string DedupeItems(std::string_view text, std::string_view separator) {
    if (separator.empty()) return std::string(text);
    std::vector<std::string_view> kept;
    for (std::string_view item : Split(text, separator)) {
        if (std::find(kept.begin(), kept.end(), item) == kept.end()) kept.push_back(item);
    }
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) out += separator;
        out += kept[i];
    }
    return out;
}

void ReadResponseHeaders(std::string_view headerBlock, std::string& responseHeaders, std::string& statusText,
                         std::string& returnedCookies, std::string& location,
                         const std::function<void()>& afterEachLine) {
    std::string block(headerBlock);  // the view may point into one of the variables written below
    responseHeaders = block;

    // The status line after "HTTP/1.1 ": from byte 10 up to the CR LF that ends it.
    int lineEnd = FindText(block, "\r\n", 10);
    statusText = lineEnd > 0 ? block.substr(9, size_t(lineEnd) - 10) : std::string();

    // The field name of every Set-Cookie header in one spelling. Only field names are rewritten: a cookie
    // value that happens to contain "set-cookie" is data and stays as sent.
    std::vector<std::string> lines;
    for (std::string_view line : Split(block, "\r\n")) {
        std::string copy(line);
        if (StartsWithIgnoringCase(copy, kSetCookie)) copy.replace(0, kSetCookie.size(), kSetCookie);
        lines.push_back(std::move(copy));
    }
    block.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) block += "\r\n";
        block += lines[i];
    }
    responseHeaders = block;
    if (!lines.empty() && lines.back().empty()) lines.pop_back();

    for (const std::string& line : lines) {
        // Only a header whose name is Set-Cookie carries a cookie (a line merely mentioning it, such as
        // "Access-Control-Expose-Headers: Set-Cookie", does not). Its first name=value pair is the cookie;
        // the attributes after the first ";" are dropped.
        if (line.compare(0, kSetCookie.size(), kSetCookie) == 0) {
            std::string_view value = std::string_view(line).substr(kSetCookie.size());
            int semicolon = FindText(value, ";");
            std::string item = TrimSpaces(semicolon < 0 ? value : value.substr(0, size_t(semicolon) - 1));
            if (!item.empty()) returnedCookies += item + "; ";
        }
        if (StartsWithIgnoringCase(line, "Location: ")) location = line.substr(10);
        if (afterEachLine) afterEachLine();
    }
    if (EndsWith(returnedCookies, "; ")) returnedCookies.resize(returnedCookies.size() - 2);
}

std::string MergeCookies(std::string& jar, std::string& returnedCookies) {
    jar = RemoveSpaces(jar);
    returnedCookies = RemoveSpaces(returnedCookies);
    std::vector<std::string> merged = CookieItems(returnedCookies);
    // Each old item survives unless an item of the same name is already listed: a returned one (newer), or
    // an earlier jar item (the jar lists newer cookies first).
    for (std::string& old : CookieItems(jar)) {
        const std::string name = CookieName(old);
        bool replaced = std::any_of(merged.begin(), merged.end(),
                                    [&](const std::string& item) { return CookieName(item) == name; });
        if (!replaced) merged.push_back(std::move(old));
    }
    std::string text;
    for (const std::string& item : merged) {
        if (EndsWith(item, "=deleted")) continue;  // its older value was dropped above, so the cookie is gone
        if (!text.empty()) text += "; ";
        text += item;
    }
    jar = DedupeItems(text, "; ");
    return jar;
}
