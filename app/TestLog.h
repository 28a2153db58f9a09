// TestLog — a line-by-line account of what the program showed the user (prompts, status texts, the rows of
// a parse), written only when the environment variable QUILLET_TEST_LOG names a file. End-to-end tests read
// it to check outcomes they cannot read from pixels; a normal run writes nothing.
#pragma once

#include <string_view>

// Appends "<kind>\t<text>" (text in our encoding, written as UTF-8) and a line feed, when logging is on.
void TestLog(std::string_view kind, std::string_view text);
bool TestLogEnabled();

// For the measurements the benchmarks read from the log: milliseconds since this process was created, and
// the process's memory: its working set now and at its peak, and its committed private memory (Wine reports
// no private bytes, so the page-file usage stands in for them there).
double MillisecondsSinceProcessStart();
struct ProcessMemory {
    unsigned long long workingSet = 0;
    unsigned long long peakWorkingSet = 0;
    unsigned long long committed = 0;
};
ProcessMemory CurrentProcessMemory();
