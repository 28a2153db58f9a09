// Cookies — the cookie jar and the response header rules.
//
// A client keeps its cookies in one text, the cookie jar: name=value items joined by "; ", with no domains,
// paths or expiry. A response's header block yields its status text, its Location target and the
// name=value pairs of its Set-Cookie headers (attributes such as path or expires are dropped); those are
// merged into the jar by name, newest first, and a value "deleted" removes the cookie.
//
// "Space" below means the ASCII space and the full-width space (A1 A1 in our encoding) alike; both are
// recognised only as whole characters.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Reads a response header block (lines ending in CR LF, the status line first) into the caller's variables,
// written in this order (several may name one variable; the later write wins):
//   responseHeaders = the block; statusText = the status line after its first 9 bytes ("200 OK"), empty when
//   the block has no CR LF after byte 10; responseHeaders = the block with each Set-Cookie field name written
//   as "Set-Cookie"; then for each header line: returnedCookies += "name=value; " for a Set-Cookie line,
//   location = the value of a "Location: " line (the last one wins; left unchanged when there is none);
//   finally the trailing "; " is taken off returnedCookies. returnedCookies is appended to, so pass it empty.
// afterEachLine, when given, runs after each header line is handled (the request pumps window messages there,
// so a window stays responsive while a long header block is read).
void ReadResponseHeaders(std::string_view headerBlock, std::string& responseHeaders, std::string& statusText,
                         std::string& returnedCookies, std::string& location,
                         const std::function<void()>& afterEachLine = {});

// Merges returned cookies into the jar: both lose every space (and are written back so), the returned items
// come first in response order, then each jar item whose name was not returned; items ending in "=deleted"
// are dropped and exact duplicates kept once. Empty items are dropped. The jar receives the result, which is
// also returned.
std::string MergeCookies(std::string& jar, std::string& returnedCookies);

// The name of a jar item: the part before its first "=" (the whole item without one), spaces trimmed.
std::string CookieName(std::string_view item);

// Splits `text` at `separator` and joins the items back with it, keeping only the first of exactly equal
// items. An empty separator leaves the text unchanged.
std::string DedupeItems(std::string_view text, std::string_view separator);

// Space rules shared by the functions above.
std::string TrimSpaces(std::string_view text);
std::string RemoveSpaces(std::string_view text);
