// SafeFileName — a file name from the network made safe to create inside the save directory.
//
// The name a share service reports is untrusted: it may carry path separators or "..", a drive letter, a
// device name that Windows opens instead of a file (CON, NUL, COM1 ...), characters Windows forbids, or
// trailing dots and blanks that Windows silently drops. Each of these is neutralised so the result is a
// single plain name that can only ever denote a file directly inside the save directory.
#pragma once

#include <string>
#include <string_view>

namespace xldl {

// UTF-8 in and out; the result is never empty, never "." or "..", and at most kMaxNameBytes long.
std::string SafeFileName(std::string_view untrusted);

// "name(n).ext" for the n-th alternative when "name.ext" exists already.
std::string NumberedName(const std::string& name, int n);

constexpr size_t kMaxNameBytes = 200;  // leaves room for a directory, "(n)" and the partial-file suffix

}  // namespace xldl
