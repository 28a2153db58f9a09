// TestLog — a line-by-line account of what the program showed the user (prompts, status texts, the rows of
// a parse), written only when the environment variable QUILLET_TEST_LOG names a file. End-to-end tests read
// it to check outcomes they cannot read from pixels; a normal run writes nothing.
#pragma once

#include <string_view>

// Appends "<kind>\t<text>" (text in our encoding, written as UTF-8) and a line feed, when logging is on.
void TestLog(std::string_view kind, std::string_view text);
bool TestLogEnabled();
