// What a user pastes into the link and code boxes, through the paste helper. Input: pasted text, a zero
// byte, the typed code (our text). Beyond memory safety: the link is empty or an http(s) address without
// blanks, a code taken from the pasted text has no blanks and no query separators, the typed code never
// changes the link, and the same input gives the same answer.
#include "share/ShareLinkInput.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition) \
    do { if (!(condition)) { fprintf(stderr, "check failed: %s\n", #condition); abort(); } } while (0)

namespace {

bool StartsNoCase(const std::string& s, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= s.size()) return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string pasted = input.substr(0, zero);
    const std::string typed = zero == std::string::npos ? std::string() : input.substr(zero + 1);

    ShareLinkInput got = ParseShareLinkInput(pasted, typed);
    if (!got.link.empty()) {
        FUZZ_CHECK(StartsNoCase(got.link, "http://") || StartsNoCase(got.link, "https://"));
        FUZZ_CHECK(got.link.find(' ') == std::string::npos);
        FUZZ_CHECK(got.link.find('\n') == std::string::npos);
    }
    ShareLinkInput untyped = ParseShareLinkInput(pasted);
    for (char c : untyped.code) {
        FUZZ_CHECK(c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '&' && c != '#');
    }
    FUZZ_CHECK(got.link == untyped.link);  // the typed code never changes the link
    // the same input once more gives the same answer (no hidden state)
    ShareLinkInput again = ParseShareLinkInput(pasted, typed);
    FUZZ_CHECK(again.link == got.link && again.code == got.code);
    return 0;
}
