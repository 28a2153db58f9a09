// TextFunctions — small conversions the share client applies to what it sends and receives: Base64 for the
// logid, percent-decoding of addresses, the errno of a JSON answer, and undoing JSON's escaped slashes.
// All of them work on our text (see TextCodec.h) and never fail: odd input gives a defined result.
#pragma once

#include "base/TextCodec.h"

#include <string>
#include <string_view>

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks). Empty in, empty out.
std::string Base64Encode(std::string_view bytes);

// Percent-decoding: "%" and two hexadecimal digits (either case) become that byte; "+" stays "+". A "%" not
// followed by two hexadecimal digits is kept as it stands. With fromUtf8 the decoded bytes are UTF-8 and
// are converted to our text.
std::string UrlDecode(std::string_view text, bool fromUtf8 = false);

// The number after errno": in a service answer (an optional sign and decimal digits; spaces before it are
// skipped), or 0 when there is none. The number need not be followed by another member: {"errno":-9} is -9.
int ReadErrno(std::string_view response);

// Removes every "\" (forward false) or every "/" (forward true). Only whole characters are removed: the
// byte 0x5C that is the second half of a two-byte character is not a backslash.
std::string StripSlashes(std::string_view text, bool forward = false);
