// TextCodec — the program's one text encoding and every conversion into and out of it.
//
// Text in Quillet is a std::string of bytes in GBK (code page 936) extended by GB18030's four-byte
// sequences: every character GBK holds keeps exactly its GBK bytes, so byte positions and the phrases we
// search for in the service's pages are the ones a GBK program would see, and every other Unicode
// character (emoji, Hangul, rare CJK) still round-trips instead of turning into "?". The tables are our
// own (TextCodecTables.inc, made by tools/gen-codec), so the result never depends on the Windows locale or
// on what code pages Wine happens to support.
//
// A "byte set" (bodies, pictures, records) is also carried in a std::string.
#pragma once

#include <string>
#include <string_view>

using ByteSet = std::string;

// Our text <-> UTF-16. Bytes that do not form a valid sequence decode to U+FFFD one byte at a time (so
// nothing is silently dropped); unpaired surrogates encode as "?".
std::u16string TextToUtf16(std::string_view text);
std::string Utf16ToText(std::u16string_view wide);

// Our text <-> UTF-8 (through UTF-16). Invalid UTF-8 decodes to U+FFFD per bad byte.
std::string Utf8ToText(std::string_view utf8);
std::string TextToUtf8(std::string_view text);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view wide);  // an unpaired surrogate becomes U+FFFD

// For C++20 u8"..." literals (char8_t): Utf8ToText(u8"成功") is our text of that word.
inline std::string Utf8ToText(std::u8string_view utf8) {
    return Utf8ToText(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}
inline std::u16string Utf8ToUtf16(std::u8string_view utf8) {
    return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

// Length in bytes (1, 2 or 4) of the character that starts at text[pos], 0 at or past the end. A byte
// that starts no valid sequence counts as one character of its own, as it does when decoding. Searches
// step by this so that they never match inside a character.
size_t TextCharLength(std::string_view text, size_t pos);

// The byte-set forms the engine records and the script objects exchange: UTF-16LE bytes including a
// terminating zero unit (empty text gives no bytes), and back up to the first zero unit.
ByteSet TextToWide(std::string_view text);
std::string WideToText(std::string_view utf16leBytes);

#ifdef _WIN32
// For Unicode Windows functions (wchar_t is UTF-16 there). Kept free of windows.h on purpose.
inline std::wstring WideFromText(std::string_view text) {
    std::u16string u = TextToUtf16(text);
    return std::wstring(u.begin(), u.end());
}
inline std::string TextFromWide(std::wstring_view wide) {
    return Utf16ToText(std::u16string(wide.begin(), wide.end()));
}
#endif
