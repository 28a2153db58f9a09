/*
 * Writes the test log and reads the process timing and memory figures. The log path is read from
 * the environment once and cached; each TestLog call opens the file, appends one line and closes
 * it.
 */
#include "app/TestLog.h"

#include <windows.h>
#include <psapi.h>

#include <string>

#include "base/TextCodec.h"
#include "base/WinHandles.h"

namespace {

const std::wstring& LogPath() {
    static const std::wstring path = [] {
        wchar_t buffer[1024];
        const DWORD n = GetEnvironmentVariableW(L"QUILLET_TEST_LOG", buffer, 1024);
        // A return of 1024 or more is the size a longer value would need, so a path that long
        // leaves logging off.
        return n > 0 && n < 1024 ? std::wstring(buffer, n) : std::wstring();
    }();
    return path;
}

}  // namespace

bool TestLogEnabled() { return !LogPath().empty(); }

void TestLog(std::string_view kind, std::string_view text) {
    if (!TestLogEnabled()) return;
    std::string line(kind);
    line += '\t';
    line += TextToUtf8(text);
    // One line per write, appended: readers never see half a line.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    line += '\n';
    // The file is opened for appending and shared for reading and writing, so a test can read the
    // log while lines are still being added.
    UniqueFileHandle file(CreateFileW(LogPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file) WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

double MillisecondsSinceProcessStart() {
    FILETIME created, exited, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
    GetSystemTimeAsFileTime(&now);
    auto ticks = [](FILETIME t) { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    // FILETIME counts 100-ns ticks, so 25,000,000 ticks since creation give 2500 ms; -1 marks a
    // failed query.
    return static_cast<double>(ticks(now) - ticks(created)) / 10000.0;  // 100-ns units
}

ProcessMemory CurrentProcessMemory() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    ProcessMemory m;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
        m.workingSet = counters.WorkingSetSize;
        m.peakWorkingSet = counters.PeakWorkingSetSize;
        // A PrivateUsage of zero falls back to the page-file figure; a failed query leaves all
        // three at zero.
        m.committed = counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
    }
    return m;
}
