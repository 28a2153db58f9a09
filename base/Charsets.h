// Charsets — decoding a web page from the character set its meta tag declares into our text.
//
// Names are looked up with ASCII case ignored, and the common aliases of each set are known:
//   utf-8 (utf8); gbk, gb2312, gb18030, cp936 (our own encoding: the bytes stay as they are);
//   big5 (code page 950); shift_jis, sjis, windows-31j (932); euc-kr, ks_c_5601-1987 (949);
//   iso-8859-1, latin1, us-ascii; windows-1250 .. windows-1258 (and cp1250 ..); utf-16, utf-16le, unicode,
//   utf-16be, unicodefffe.
// The Japanese, Korean and Chinese sets are Windows' code pages, supersets of the standards of those names,
// as browsers and Windows treat them. Tables: CharsetTables.inc, made by tools/gen-charsets.
//
// Like any text of ours that came through UTF-16, the result ends before the first NUL character. Bytes
// that do not form a character of the set become U+FFFD; a leading byte-order mark is dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Our text of bytes in the named set; nothing when the name is unknown.
std::optional<std::string> DecodeCharset(std::string_view name, std::string_view bytes);
