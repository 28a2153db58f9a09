// quillet-cli json, run as the user runs it: the built quillet-cli.exe beside this test program, on files
// written into a fresh temporary folder, checking what it prints and how it exits.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "http/TextCodec.h"
#include "skin/WinOwners.h"

namespace {

std::string U8(const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); }

std::wstring Wide(const std::string& utf8) {
    const std::u16string u = Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

// One argument quoted the way CommandLineToArgvW and the C runtime read it back.
std::wstring QuoteArgument(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

std::string ReadAll(HANDLE pipe) {
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

struct CliRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out;  // UTF-8, line ends as "\n"
    std::string err;
};

class CliJsonTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t module[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
        ASSERT_GT(length, 0u);
        std::wstring dir(module, length);
        cli_ = dir.substr(0, dir.find_last_of(L"\\/") + 1) + L"quillet-cli.exe";
        ASSERT_NE(GetFileAttributesW(cli_.c_str()), INVALID_FILE_ATTRIBUTES) << "quillet-cli.exe is not built";

        wchar_t temp[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        folder_ = std::wstring(temp) + L"quillet-cli-json-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }

    void TearDown() override {
        for (const std::wstring& file : files_) DeleteFileW(file.c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    // Writes bytes into a file of the test folder; returns its full path in UTF-8.
    std::string WriteFile(const std::string& utf8Name, const std::string& bytes) {
        const std::wstring path = folder_ + Wide(utf8Name);
        UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                          nullptr));
        EXPECT_TRUE(file.valid());
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        files_.push_back(path);
        const std::u16string p16(path.begin(), path.end());
        return Utf16ToUtf8(p16);
    }

    CliRun Run(const std::vector<std::string>& args) {
        std::wstring commandLine = QuoteArgument(cli_) + L" json";
        for (const std::string& arg : args) commandLine += L" " + QuoteArgument(Wide(arg));

        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        UniqueHandle outRead, outWrite, errRead, errWrite;
        CliRun run;
        if (!CreatePipe(outRead.put(), outWrite.put(), &inherit, 0) ||
            !CreatePipe(errRead.put(), errWrite.put(), &inherit, 0)) {
            ADD_FAILURE() << "CreatePipe failed";
            return run;
        }
        SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = outWrite.get();
        startup.hStdError = errWrite.get();
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                            &startup, &info)) {
            ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
            return run;
        }
        UniqueHandle process(info.hProcess);
        UniqueHandle thread(info.hThread);
        outWrite.reset();  // our copies closed, so the reads end when the program exits
        errWrite.reset();

        std::thread errReader([&] { run.err = ReadAll(errRead.get()); });
        run.out = ReadAll(outRead.get());
        errReader.join();
        EXPECT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
        GetExitCodeProcess(process.get(), &run.exitCode);
        run.out = WithoutCarriageReturns(run.out);
        run.err = WithoutCarriageReturns(run.err);
        return run;
    }

    std::wstring cli_;
    std::wstring folder_;
    std::vector<std::wstring> files_;
};

const char8_t kPage[] =
    u8"{shareid:4012345678,uk:'2889012345',file_list:{errno:0,list:[\n"
    u8"  {fs_id:1234567890123456789,server_filename:'报告 2024.pdf',size:1024,isdir:0,},\n"
    u8"]}}";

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
        EXPECT_EQ(run.exitCode, 0u) << c.args.back() << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.args.back();
    }
}

TEST_F(CliJsonTest, ReadsUtf8WithAByteOrderMark) {
    const std::string file = WriteFile("bom.json", "\xEF\xBB\xBF[\"\xE4\xB8\xAD\"]");
    const CliRun run = Run({file, "[0]"});
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.out, "\xE4\xB8\xAD\n");
}

TEST_F(CliJsonTest, RefusesTextThatIsNotDataWithExitCodeOne) {
    std::string garbage;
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
        const CliRun run = Run({WriteFile(c.name, c.bytes), "a"});
        EXPECT_EQ(run.exitCode, 1u) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_NE(run.err.find("refused at byte"), std::string::npos) << c.name << ": " << run.err;
    }
    // The place is a byte offset into the file, whatever characters come before it.
    const CliRun run = Run({WriteFile("offset.json", U8(u8"['中文', oops]"))});
    EXPECT_NE(run.err.find("refused at byte 11:"), std::string::npos) << run.err;
}

TEST_F(CliJsonTest, UsageAndFileErrorsExitWithTwo) {
    const std::string file = WriteFile("ok.json", "{}");
    const std::vector<std::string> cases[] = {
        {},
        {file, "a", "b"},
        {file, "--pretty"},
        {U8(u8"C:\\no\\such\\文件.json")},
        {std::string(Utf16ToUtf8(std::u16string(folder_.begin(), folder_.end())))},  // a folder
    };
    for (const std::vector<std::string>& args : cases) {
        const CliRun run = Run(args);
        EXPECT_EQ(run.exitCode, 2u) << (args.empty() ? "(no arguments)" : args[0]);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}

}  // namespace
