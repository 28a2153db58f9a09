/*
 * Copies a name one character at a time. Each single-byte forbidden or control character becomes
 * "_" and multibyte characters are copied whole; trailing dots and blanks are then trimmed, and
 * "_" stands in when nothing usable is left.
 */
#include "app/SafeName.h"

#include "base/TextCodec.h"

std::string SafeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        // At least one byte is taken per step, so the loop always advances.
        const size_t length = std::max<size_t>(1, TextCharLength(name, at));
        if (length == 1) {
            const unsigned char c = static_cast<unsigned char>(name[at]);
            const bool forbidden = c < 32 || c == 127 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' ||
                                   c == '"' || c == '<' || c == '>' || c == '|';
            out.push_back(forbidden ? '_' : static_cast<char>(c));
        } else {
            out.append(name.substr(at, length));
        }
        at += length;
    }
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    if (out.empty() || out == "." || out == "..") return "_";
    return out;
}
