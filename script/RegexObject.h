// RegexObject — runs one regular expression over a text and keeps the match collection for later questions:
// how many matches, the text and byte position of a match or of one of its groups, a replacement.
//
// Dialect: ECMAScript (std::regex). Defaults, as every caller expects them: letters match regardless of case,
// "^" and "$" match at line breaks as well as at the ends, and every match is collected, not just the first.
// The dot never matches a line break (\n, \r, U+2028, U+2029); there is no single-line mode.
//
// How a text is matched. Our texts are bytes (GBK extended by GB18030, see base/TextCodec.h), where a
// character's trail byte can look like an ASCII letter or bracket, so matching bytes would find "a" inside a
// Chinese character. The subject is therefore decoded character by character into UTF-16 units and matched
// there; each unit remembers the byte at which its character starts. Match and group boundaries are moved
// outward to whole characters (only a character outside the BMP, two units, can be cut by the engine, for
// example by "." matching half of an emoji), so every text and position handed back is whole characters of
// the original subject, byte for byte — never a re-encoding of it.
//
// Case folding covers ASCII letters only and \d \w are ASCII, \s is ECMAScript's white space (including the
// ideographic space U+3000); the same on every platform and locale.
//
// Limits. std::regex matches by recursive backtracking: stack depth grows with the length of a match attempt
// (a lazy ".+?" running along a 100 KB line needs tens of megabytes). Matching therefore runs on a helper
// thread whose stack is sized from the subject's length and the pattern's shape; a subject too long for the
// largest stack we allow (kMaxStackBytes) makes Execute return false instead of overflowing the stack. A
// pattern with exponential backtracking (such as "(a+)+b" on a long run of "a") is not bounded in time.
//
// No operation throws: a rejected pattern, an engine failure or running out of memory gives false from
// Execute, empty text from the text operations and 0 from the counts. Positions are 0-based byte offsets into
// the subject; -1 where there is nothing (no such match, or a group that did not take part).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RegexObject {
public:
    RegexObject() = default;
    RegexObject(const RegexObject&) = default;             // the copy shares nothing: it owns its results
    RegexObject& operator=(const RegexObject&) = default;
    ~RegexObject() = default;

    // Runs pattern over subject and keeps the matches (all of them when global, else the first). With
    // quotePlaceholder every "#引号" (in our encoding) in the pattern stands for a double quote. True when the
    // pattern compiled and the search ran, also when nothing matched.
    [[nodiscard]] bool Execute(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
                               bool multiline = true, bool global = true, bool quotePlaceholder = false) noexcept;

    // The pattern last given to Execute (after placeholder replacement), also one that was rejected; empty
    // before the first Execute.
    std::string Pattern() const;

    // The subject with every kept match replaced by replacement, in which $& is the match, $1..$99 a group,
    // $` and $' the text before and after the match and $$ a dollar sign. Empty after a failed Execute.
    std::string Replace(std::string_view replacement) const noexcept;

    int MatchCount() const noexcept;

    // The text of match `number` (1-based); empty when out of range. position receives its byte offset.
    std::string MatchText(int number, int* position = nullptr) const noexcept;

    // The text of group `group` (1-based) of match `number`; empty for a group that did not take part.
    std::string SubMatchText(int number, int group, int* position = nullptr) const noexcept;

    // The number of capturing groups of the first match; 0 when there is no match.
    int SubMatchCount() const noexcept;

    // The largest helper-thread stack Execute will ask for; subjects that would need more are refused.
    static const size_t kMaxStackBytes;

private:
    struct Span {
        int32_t begin = -1;  // byte offsets into subject_, begin == -1 when the group did not take part
        int32_t end = -1;
    };
    // One match: the whole match first, then each group.
    using Match = std::vector<Span>;

    std::string TextOf(Span span, int* position) const;
    std::string GroupText(int number, int group, int* position) const noexcept;  // group 0: the whole match

    bool executed_ = false;  // Execute was called (the pattern is known)
    bool ok_ = false;        // ... and it succeeded
    std::string pattern_;
    std::string subject_;
    std::vector<Match> matches_;
};
