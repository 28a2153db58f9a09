// quillet-cli json, run as the user runs it: the built quillet-cli.exe beside this test program, on files
// written into a fresh temporary folder, checking what it prints and how it exits.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/TextCodec.h"
#include "base/WinOwners.h"
#include "tests/support/ChildProcess_win.h"

namespace {

// Reinterprets the bytes of a char8_t literal as a std::string without changing them, so text
// written as u8 literals can be passed as arguments and compared with what the program prints.
std::string U8(const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); }

// Goes through UTF-16 and then copies each unit into a wchar_t, which on Windows is also 16 bits
// wide, so the units carry over unchanged.
std::wstring Wide(const std::string& utf8) {
    const std::u16string u = Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

using CliRun = ProgramRun;

// Each test gets the path of the built quillet-cli.exe and a temporary folder for this process;
// every file written through WriteFile is recorded so that TearDown can remove it.
class CliJsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        cli_ = BesideTestProgram(L"quillet-cli.exe");
        // An ASSERT in SetUp skips the test body, so a missing build fails once here instead of
        // once for every case.
        ASSERT_NE(GetFileAttributesW(cli_.c_str()), INVALID_FILE_ATTRIBUTES) << "quillet-cli.exe is not built";

        wchar_t temp[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        // The process id in the name keeps test programs running at the same time apart, and the
        // trailing backslash lets file names be appended directly.
        folder_ = std::wstring(temp) + L"quillet-cli-json-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        // A folder left over from an earlier run with the same id is accepted.
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }

    void TearDown() override {
        // The files are deleted first because RemoveDirectoryW only removes an empty folder.
        for (const std::wstring& file : files_) DeleteFileW(file.c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    // Writes bytes into a file of the test folder; returns its full path in UTF-8.
    std::string WriteFile(const std::string& utf8Name, const std::string& bytes) {
        // The name is converted from UTF-8 so that non-ASCII names, such as the page file's, reach
        // CreateFileW as UTF-16.
        const std::wstring path = folder_ + Wide(utf8Name);
        // CREATE_ALWAYS truncates a file of the same name left by an earlier run.
        UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                          nullptr));
        // EXPECT rather than ASSERT, because this function returns a value; a failure is recorded
        // and the path is still returned.
        EXPECT_TRUE(file.valid());
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        // Recorded even when the write failed, so TearDown still tries to delete whatever was
        // created.
        files_.push_back(path);
        const std::u16string p16(path.begin(), path.end());
        return Utf16ToUtf8(p16);
    }

    CliRun Run(const std::vector<std::string>& args) {
        std::vector<std::string> all{"json"};
        all.insert(all.end(), args.begin(), args.end());
        // Every run is the json subcommand followed by the case's arguments, and it is given up to
        // 60 s.
        CliRun run = RunProgram(cli_, all, 60000);
        EXPECT_TRUE(run.started) << "quillet-cli.exe did not start: " << GetLastError();
        return run;
    }

    std::wstring cli_;
    std::wstring folder_;
    std::vector<std::wstring> files_;
};

// A script-style literal with unquoted keys, single quotes and a trailing comma; the first case
// expects it printed back as strict JSON.
const char8_t kPage[] =
    u8"{shareid:4012345678,uk:'2889012345',file_list:{errno:0,list:[\n"
    u8"  {fs_id:1234567890123456789,server_filename:'报告 2024.pdf',size:1024,isdir:0,},\n"
    u8"]}}";

// Without --json the 19-digit fs_id comes out as 1234567890123456800, losing its last digits as a
// number does, while --json, before or after the file, keeps the digits as written. Strings print
// raw unless --json quotes them, and an index or path that does not exist prints an empty line and
// still exits with 0.
TEST_F(CliJsonTest, PrintsTheDocumentOrTheValueAtAPath) {
    const std::string page = WriteFile(U8(u8"页面数据.json"), U8(kPage));
    struct Case { std::vector<std::string> args; std::string out; };
    const Case cases[] = {
        {{page},
         U8(u8"{\"shareid\":4012345678,\"uk\":\"2889012345\",\"file_list\":{\"errno\":0,\"list\":[{\"fs_id\":"
            u8"1234567890123456789,\"server_filename\":\"报告 2024.pdf\",\"size\":1024,\"isdir\":0}]}}\n")},
        {{page, "file_list.list[0].fs_id", "--json"}, "1234567890123456789\n"},
        {{"--json", page, "file_list.list[0].fs_id"}, "1234567890123456789\n"},
        {{page, "file_list.list[0].fs_id"}, "1234567890123456800\n"},
        {{page, "file_list.list[0].server_filename"}, U8(u8"报告 2024.pdf\n")},
        {{page, "file_list.list[0].server_filename", "--json"}, U8(u8"\"报告 2024.pdf\"\n")},
        {{page, "file_list.list.length"}, "1\n"},
        {{page, "file_list.list[3].size"}, "\n"},
        {{page, "no.such.path"}, "\n"},
    };
    for (const Case& c : cases) {
        const CliRun run = Run(c.args);
        // The last argument names the case in a failure message.
        EXPECT_EQ(run.exitCode, 0u) << c.args.back() << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.args.back();
    }
}

TEST_F(CliJsonTest, ReadsUtf8WithAByteOrderMark) {
    // A byte order mark followed by an array of one three-byte character; the expected output is
    // those same three bytes, so the mark is skipped and the string is printed raw.
    const std::string file = WriteFile("bom.json", "\xEF\xBB\xBF[\"\xE4\xB8\xAD\"]");
    const CliRun run = Run({file, "[0]"});
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.out, "\xE4\xB8\xAD\n");
}

TEST_F(CliJsonTest, RefusesTextThatIsNotDataWithExitCodeOne) {
    std::string garbage;
    // 4096 bytes from a fixed formula, so the input is the same on every run.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        {"call.js", "alert(1)"},
        {"assign.js", "{a:1}; a=2"},
        {"cut.json", "{\"list\":[1,2"},
        {"empty.json", ""},
        {"null.json", "null"},
        {"deep.json", std::string(200000, '[')},
        {"garbage.bin", garbage},
    };
    for (const Case& c : cases) {
        // A path "a" is given so that the only thing that can refuse is the reading of the file.
        const CliRun run = Run({WriteFile(c.name, c.bytes), "a"});
        EXPECT_EQ(run.exitCode, 1u) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_NE(run.err.find("refused at byte"), std::string::npos) << c.name << ": " << run.err;
    }
    // The place is a byte offset into the file, whatever characters come before it.
    const CliRun run = Run({WriteFile("offset.json", U8(u8"['中文', oops]"))});
    // The two characters take 3 bytes each in UTF-8: "[" is byte 0, the quote is 1, the characters
    // take 2 to 7, the closing quote is 8, the comma 9 and the space 10, so "oops" starts at byte
    // 11.
    EXPECT_NE(run.err.find("refused at byte 11:"), std::string::npos) << run.err;
}

TEST_F(CliJsonTest, UsageAndFileErrorsExitWithTwo) {
    const std::string file = WriteFile("ok.json", "{}");
    // No arguments, one argument too many, an unknown option, a file that does not exist and a
    // folder all count as usage or file errors.
    const std::vector<std::string> cases[] = {
        {},
        {file, "a", "b"},
        {file, "--pretty"},
        {U8(u8"C:\\no\\such\\文件.json")},
        {std::string(Utf16ToUtf8(std::u16string(folder_.begin(), folder_.end())))},  // a folder
    };
    for (const std::vector<std::string>& args : cases) {
        const CliRun run = Run(args);
        // The first argument, or a placeholder when there is none, labels the case.
        EXPECT_EQ(run.exitCode, 2u) << (args.empty() ? "(no arguments)" : args[0]);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}

}  // namespace
