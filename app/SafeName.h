// SafeName — a file name that came from the share service, made safe to be one path part under the save
// folder: the characters Windows forbids in a name (\ / : * ? " < > | and control codes) become "_", the
// names "." and ".." become "_", and the trailing dots and blanks Windows would drop are dropped. Text is
// ours (GBK): it is walked character by character, so the second byte of a two-byte character (which may be
// the byte of "\" or "|") is never mistaken for a forbidden character. Portable.
#pragma once

#include <string>
#include <string_view>

std::string SafeName(std::string_view name);
