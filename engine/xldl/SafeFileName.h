// SafeFileName — a file name from the network made safe to create inside the save directory.
//
// The name a share service reports is untrusted: it may carry path separators or "..", a drive letter, a
// device name that Windows opens instead of a file (CON, NUL, COM1 ...), characters Windows forbids, or
// trailing dots and blanks that Windows silently drops. Each of these is neutralised so the result is a
// single plain name that can only ever denote a file directly inside the save directory.
#pragma once

#include <string>
#include <string_view>

#include "engine/xldl/Url.h"

namespace xldl {

// UTF-8 in and out; the result is never empty, never "." or "..", and at most kMaxNameBytes long.
std::string SafeFileName(std::string_view untrusted);

// "name(n).ext" for the n-th alternative when "name.ext" exists already.
std::string NumberedName(const std::string& name, int n);

// The partial file a download of url into safeName is written to before it is renamed into place:
// "name.1a2b3c4d.part", the eight hex digits a hash of the address without its query. Two downloads
// that save under the same name (two files of one name from different places) never share a partial
// file, while a share service's new address for the same file, which differs only in its signature and
// expiry (the query), finds the partial file of the earlier one and resumes it.
std::string PartialFileName(const Url& url, const std::string& safeName);

constexpr size_t kMaxNameBytes = 200;  // leaves room for a directory, "(n)" and the partial-file suffixes

}  // namespace xldl
