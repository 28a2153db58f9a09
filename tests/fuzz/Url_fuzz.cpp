// The engine's address parser and the resolution of a redirect's Location against the address that
// answered it. Input: the address, then a NUL and the Location. Beyond memory safety it checks what the
// parser promises: a scheme the engine fetches, a non-empty lower-case host of allowed characters, a
// request target that starts with "/" and carries no byte a request line cannot (blanks, controls,
// non-ASCII, CR or LF), and that an address written back out parses to the same parts.
//
// The engine's sources are not part of quillet_core (xldl.dll stands alone), so they are compiled into
// this target directly.
#include "engine/xldl/Url.cpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition) \
    do { if (!(condition)) { fprintf(stderr, "check failed: %s\n", #condition); abort(); } } while (0)

namespace {

void CheckParts(const xldl::Url& u) {
    FUZZ_CHECK(u.scheme == "http" || u.scheme == "https");
    FUZZ_CHECK(!u.host.empty() && u.host.size() <= 253);
    for (char c : u.host) FUZZ_CHECK(!(c >= 'A' && c <= 'Z') && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'));
    FUZZ_CHECK(u.port != 0);
    FUZZ_CHECK(!u.target.empty() && u.target[0] == '/');
    for (char c : u.target) {
        unsigned char b = static_cast<unsigned char>(c);
        FUZZ_CHECK(b > 0x20 && b < 0x7F && c != '#');
    }
    xldl::Url again;
    FUZZ_CHECK(xldl::ParseUrl(u.ToString(), &again));
    FUZZ_CHECK(again.scheme == u.scheme && again.host == u.host && again.port == u.port && again.target == u.target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    const std::string address = input.substr(0, split);
    const std::string location = split == std::string::npos ? "" : input.substr(split + 1);
    xldl::Url base;
    if (!xldl::ParseUrl(address, &base)) return 0;
    CheckParts(base);
    xldl::Url next;
    if (xldl::ResolveLocation(base, location, &next)) CheckParts(next);
    return 0;
}
