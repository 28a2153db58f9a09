#include "share/ShareLinkInput.h"

#include <algorithm>

#include "base/TextCodec.h"

namespace {

// Bytes of the character that starts at text[i] (a malformed sequence counts as one byte, so a blank after a
// stray lead byte is still a blank).
std::size_t CharLength(std::string_view text, std::size_t i) { return std::max<std::size_t>(1, TextCharLength(text, i)); }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithAt(std::string_view text, std::size_t at, std::string_view what, bool ignoreCase) {
    if (text.size() - at < what.size()) return false;
    for (std::size_t k = 0; k < what.size(); ++k) {
        char a = text[at + k];
        char b = what[k];
        if (ignoreCase ? LowerAscii(a) != LowerAscii(b) : a != b) return false;
    }
    return true;
}

// The first character position at or after from where what starts; npos when none.
std::size_t Find(std::string_view text, std::string_view what, std::size_t from = 0, bool ignoreCase = false) {
    for (std::size_t i = from; i < text.size(); i += CharLength(text, i)) {
        if (StartsWithAt(text, i, what, ignoreCase)) return i;
    }
    return std::string_view::npos;
}

const std::string& FullWidthSpace() {
    static const std::string s = Utf8ToText(u8"\u3000");
    return s;
}

const std::string& FullWidthColon() {
    static const std::string s = Utf8ToText(u8"：");
    return s;
}

// Length of the blank (ASCII blank or full-width space) at text[i], 0 when there is none.
std::size_t BlankAt(std::string_view text, std::size_t i) {
    if (i >= text.size()) return 0;
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return 1;
    if (StartsWithAt(text, i, FullWidthSpace(), false)) return FullWidthSpace().size();
    return 0;
}

std::size_t SkipBlanks(std::string_view text, std::size_t i) {
    while (std::size_t n = BlankAt(text, i)) i += n;
    return i;
}

std::size_t SkipColon(std::string_view text, std::size_t i) {
    if (i < text.size() && text[i] == ':') return i + 1;
    if (StartsWithAt(text, i, FullWidthColon(), false)) return i + FullWidthColon().size();
    return i;
}

std::string_view Trim(std::string_view text) {
    std::size_t start = SkipBlanks(text, 0);
    std::size_t end = start;  // one past the last non-blank character
    for (std::size_t i = start; i < text.size();) {
        std::size_t blank = BlankAt(text, i);
        if (blank) {
            i += blank;
        } else {
            i += CharLength(text, i);
            end = i;
        }
    }
    return text.substr(start, end - start);
}

bool IsCodeChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A code written after a marker such as 提取码: — returns the code and cuts the text before the marker.
std::string TakeMarkedCode(std::string_view& text) {
    static const std::string markers[] = {Utf8ToText(u8"提取码"), Utf8ToText(u8"密码")};
    std::size_t best = std::string_view::npos;
    std::size_t bestLength = 0;
    for (const std::string& marker : markers) {
        std::size_t at = Find(text, marker);
        if (at < best) {
            best = at;
            bestLength = marker.size();
        }
    }
    if (best == std::string_view::npos) return {};
    std::size_t i = SkipBlanks(text, SkipColon(text, SkipBlanks(text, best + bestLength)));
    std::size_t start = i;
    while (i < text.size() && IsCodeChar(text[i])) ++i;
    std::string code(text.substr(start, i - start));
    text = text.substr(0, best);
    return code;
}

// Removes a pwd=... query parameter from the link and returns its value.
std::string TakePwdParameter(std::string& link) {
    std::size_t query = link.find('?');
    if (query == std::string::npos) return {};
    std::size_t fragment = link.find('#', query);
    if (fragment == std::string::npos) fragment = link.size();
    std::size_t at = query + 1;
    while (at < fragment) {
        std::size_t end = link.find('&', at);
        if (end == std::string::npos || end > fragment) end = fragment;
        if (StartsWithAt(link, at, "pwd=", true)) {
            std::string code = link.substr(at + 4, end - at - 4);
            // Cut the parameter with one neighbouring separator so the rest of the query stays well formed.
            if (end < fragment) {
                link.erase(at, end + 1 - at);
            } else {
                link.erase(at - 1, end - (at - 1));
            }
            return code;
        }
        at = end + 1;
    }
    return {};
}

}  // namespace

ShareLinkInput ParseShareLinkInput(std::string_view pasted, std::string_view typedCode) {
    std::string_view text = Trim(pasted);
    std::string markedCode = TakeMarkedCode(text);
    text = Trim(text);

    std::size_t scheme = Find(text, "http://", 0, true);
    std::size_t secure = Find(text, "https://", 0, true);
    if (secure < scheme) scheme = secure;
    if (scheme != std::string_view::npos) {
        text = text.substr(scheme);
    } else {
        static const std::string label = Utf8ToText(u8"链接");
        if (StartsWithAt(text, 0, label, false)) text = text.substr(SkipBlanks(text, SkipColon(text, label.size())));
    }
    std::size_t end = 0;
    while (end < text.size() && !BlankAt(text, end)) end += CharLength(text, end);

    ShareLinkInput result;
    result.link = std::string(text.substr(0, std::min(end, text.size())));
    std::string pwdCode = TakePwdParameter(result.link);
    if (!result.link.empty() && !StartsWithAt(result.link, 0, "http://", true) &&
        !StartsWithAt(result.link, 0, "https://", true)) {
        result.link.insert(0, "https://");
    }
    std::string_view typed = Trim(typedCode);
    if (!typed.empty()) {
        result.code = std::string(typed);
    } else if (!markedCode.empty()) {
        result.code = std::move(markedCode);
    } else {
        result.code = std::move(pwdCode);
    }
    return result;
}
