/*
 * Finds, replaces and cuts out text in our byte encoding, moving one character at a time so that a
 * match can only start on a character boundary. FindFrom is the shared scan loop and MatchesAt
 * tests a single position. FindText turns the 0-based results into 1-based positions, ReplaceText
 * searches with case significant, and TextBetween rewrites the quote word in its markers before
 * running two searches.
 */
#include "base/TextSearch.h"

#include "base/TextCodec.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Does `what` occur at byte `pos` of `text`, character by character?
bool MatchesAt(std::string_view text, size_t pos, std::string_view what, bool ignoreCase) {
    // FindFrom only calls this with pos + what.size() <= text.size(), so this unsigned subtraction
    // does not wrap.
    if (text.size() - pos < what.size()) return false;
    if (!ignoreCase) {
        // Equal bytes from a character boundary are equal characters, except that the last character of
        // `what` may be cut off: a lone lead byte "\xD6" must not match the start of "\xD6\xD0".
        if (text.compare(pos, what.size(), what) != 0) return false;
    }
    size_t i = 0;
    while (i < what.size()) {
        size_t len = TextCharLength(what, i);
        // Equal lengths are required, so a lone lead byte at the end of `what` does not match a
        // whole two-byte character in `text`.
        if (TextCharLength(text, pos + i) != len) return false;
        // Case folding applies only to one-byte characters, and multi-byte characters are compared
        // byte for byte.
        if (ignoreCase && len == 1 && IsAsciiLetter(what[i])) {
            if (AsciiLower(what[i]) != AsciiLower(text[pos + i])) return false;
        } else if (ignoreCase && text.compare(pos + i, len, what.substr(i, len)) != 0) {
            return false;
        }
        i += len;
    }
    return true;
}

size_t FindFrom(std::string_view text, std::string_view what, size_t from, bool ignoreCase) {
    for (size_t pos = from; pos + what.size() <= text.size();) {
        if (MatchesAt(text, pos, what, ignoreCase)) return pos;
        // Stepping by the character's length keeps each candidate position on a character
        // boundary.
        pos += TextCharLength(text, pos);
    }
    return std::string_view::npos;
}

std::string QuoteMarker(std::string_view marker) {
    static const std::string quoteWord = "#\xD2\xFD\xBA\xC5";  // "#引号" in our encoding
    return ReplaceText(marker, quoteWord, "\"");
}

}  // namespace

int FindText(std::string_view text, std::string_view what, int start, bool ignoreCase) {
    size_t from = start < 1 ? 0 : size_t(start) - 1;
    // from may equal text.size(), so an empty `what` is found just past the end: a 3-byte text
    // with start 4 returns 4.
    if (from > text.size()) return -1;
    if (what.empty()) return int(from) + 1;
    size_t pos = FindFrom(text, what, from, ignoreCase);
    return pos == std::string_view::npos ? -1 : int(pos) + 1;
}

std::string ReplaceText(std::string_view text, std::string_view what, std::string_view with) {
    if (what.empty()) return std::string(text);
    std::string out;
    size_t done = 0;
    for (size_t pos = FindFrom(text, what, 0, false); pos != std::string_view::npos;
         pos = FindFrom(text, what, done, false)) {
        out.append(text, done, pos - done);
        out.append(with);
        done = pos + what.size();
    }
    out.append(text, done);
    return out;
}

std::string TextBetween(std::string_view text, std::string_view left, std::string_view right, int start,
                        bool ignoreCase) {
    const std::string leftMarker = QuoteMarker(left);
    const std::string rightMarker = QuoteMarker(right);
    int p = FindText(text, leftMarker, start, ignoreCase);
    if (p < 0) return {};
    // Moves past the left marker: found at 3 with length 2 gives p = 5, and the search for right
    // starts there.
    p += int(leftMarker.size());
    int q = FindText(text, rightMarker, p, ignoreCase);
    if (q < 0) return {};
    // If q is 9 and p is 5, this returns substr(4, 4), the bytes between the two markers.
    return std::string(text.substr(size_t(p) - 1, size_t(q - p)));
}
