// TextSearch — finding text inside text the way every parser of the service's pages needs it.
//
// Positions are 1-based byte positions in our text and a search that finds nothing yields -1. A search
// walks the text character by character (one, two or four bytes, see TextCharLength), so a marker never
// matches the trail byte of one character followed by the lead byte of the next. Ignoring case affects
// the ASCII letters A-Z/a-z only, and only where they stand as characters of their own: the trail byte
// 0x41 of a two-byte character is not the letter "A".
#pragma once

#include <string>
#include <string_view>

// 1-based position of the first occurrence of `what` at or after byte position `start`, or -1. An empty
// `what` is found at `start` itself (when start lies within the text or just past its end). A start below
// 1 counts as 1.
int FindText(std::string_view text, std::string_view what, int start = 1, bool ignoreCase = false);

// Replaces every occurrence of `what` (whole characters, case significant) with `with`.
std::string ReplaceText(std::string_view text, std::string_view what, std::string_view with);

// The text between the first `left` found at or after `start` and the first `right` after it; empty text
// when either is missing. In both markers every "#引号" stands for a double quote, so that a marker with
// quotes can be written without escaping ("#引号errno#引号:").
std::string TextBetween(std::string_view text, std::string_view left, std::string_view right, int start = 1,
                        bool ignoreCase = false);
