// quillet-cli resolve, run as the user runs it (the built quillet-cli.exe beside this test program) against
// the share-service simulator serving the demo scenario: every file of the nested folders listed with a
// download address that serves the file's bytes, every name (Chinese, emoji, Hangul) intact.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "http/HttpRequest.h"
#include "base/TextCodec.h"
#include "base/WinOwners.h"
#include "tests/support/ChildProcess_win.h"
#include "tools/simulator/ShareSimulator.h"

namespace {

// quillet-cli resolve with UTF-8 arguments, as a user runs it
ProgramRun RunCli(const std::vector<std::string>& args) {
    std::vector<std::string> all{"resolve"};
    all.insert(all.end(), args.begin(), args.end());
    ProgramRun run = RunProgram(BesideTestProgram(L"quillet-cli.exe"), all);
    EXPECT_TRUE(run.started) << "quillet-cli.exe is not built";
    return run;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

class ResolveCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        std::optional<simulator::Scenario> scenario =
            simulator::LoadScenarioFile(QUILLET_SOURCE_DIR "/tools/simulator/scenarios/demo.json", &error);
        ASSERT_TRUE(scenario) << error;
        sim = std::make_unique<simulator::ShareSimulator>(std::move(*scenario));
        ASSERT_TRUE(sim->Start()) << sim->LastError();
    }

    // The record lines of an output (without the result line), each split at its tabs.
    static std::vector<std::vector<std::string>> Records(const ProgramRun& run) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : Split(run.out, '\n')) {
            if (line.empty() || line.rfind("result\t", 0) == 0) continue;
            rows.push_back(Split(line, '\t'));
        }
        return rows;
    }

    static std::string ResultLine(const ProgramRun& run) {
        std::vector<std::string> lines = Split(run.out, '\n');
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines.empty() ? std::string() : lines.back();
    }

    std::unique_ptr<simulator::ShareSimulator> sim;
};

TEST_F(ResolveCommandTest, DemoShareListsEveryFileWithWorkingAddresses) {
    ProgramRun run = RunCli({sim->ShareLink("demo")});
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(ResultLine(run), "result\t0\t成功");

    const simulator::SimShare& share = *sim->scenario().FindById("demo");
    std::map<std::string, const simulator::SimEntry*> expected;  // by path
    for (const simulator::SimEntry& e : share.entries) expected[e.path] = &e;
    std::vector<std::vector<std::string>> rows = Records(run);
    ASSERT_EQ(rows.size(), share.entries.size());

    std::set<std::string> seen;
    int fetched = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string>& row = rows[i];
        ASSERT_EQ(row.size(), 6u) << i;
        EXPECT_EQ(row[0], std::to_string(i + 1));
        auto it = expected.find(row[3]);
        ASSERT_NE(it, expected.end()) << "unexpected path " << row[3];
        const simulator::SimEntry& e = *it->second;
        seen.insert(e.path);
        EXPECT_EQ(row[1], e.isDir ? "1" : "0");
        EXPECT_EQ(row[4], e.name);
        if (e.isDir) {
            EXPECT_EQ(row[5], "") << e.path;
            continue;
        }
        EXPECT_EQ(row[2], std::to_string(e.size));
        ASSERT_EQ(row[5].rfind(sim->files().BaseUrl() + "/gen/" + e.fsId + "/" + std::to_string(e.size) + "/", 0), 0u) << row[5];
        // The address serves the file: its first bytes (the whole file when it is small), as generated.
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(e.size, 64));
        std::string status;
        ByteSet body;
        // (one connection per fetch: an idle connection in WinHTTP's pool would hold up the server's Stop)
        std::string range = e.size > 64 ? "Connection: close\r\nRange: bytes=0-63" : "Connection: close";
        HttpRequest({.url = row[5], .extraHeaders = range, .statusText = &status, .rawBody = &body});
        EXPECT_EQ(status, e.size > 64 ? "206 Partial Content" : "200 OK") << e.path;
        EXPECT_EQ(body, simulator::ShareSimulator::FileBytes(e, 0, n)) << e.path;
        ++fetched;
    }
    EXPECT_EQ(seen.size(), share.entries.size());
    EXPECT_GT(fetched, 150);
    // the names that travel the hardest way
    for (const char* path : {"/学习资料/第一章 入门/练习 & 答案/📘 笔记.txt", "/学习资料/第一章 入门/한국어 자료.txt",
                             "/🎵 음악 모음.mp3", "/学习资料/照片 🌸/照片_150.jpg"}) {
        EXPECT_TRUE(seen.count(path)) << path;
    }
}

TEST_F(ResolveCommandTest, PastedTextWithCodeOpensTheProtectedShare) {
    ProgramRun run = RunCli({"链接: " + sim->ShareLink("locked") + " 提取码: k7m2 复制这段内容后打开手机App"});
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_EQ(ResultLine(run), "result\t0\t成功");
    EXPECT_EQ(Records(run).size(), sim->scenario().FindById("locked")->entries.size());

    run = RunCli({sim->ShareLink("locked"), "zzzz"});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(ResultLine(run), "result\t-9\t访问密码错误");
}

TEST_F(ResolveCommandTest, ServiceErrorsAndUsage) {
    ProgramRun run = RunCli({sim->ShareLink("gone")});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.out, "result\t-997\t自定义错误代码,该链接已失效\n");

    run = RunCli({sim->ShareLink("guarded")});  // a file that wants a captcha stops the run at record 1
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(ResultLine(run), "result\t-20\t下载验证码错误");

    EXPECT_EQ(RunCli({}).exitCode, 2u);
    EXPECT_EQ(RunCli({"   "}).exitCode, 2u);
    EXPECT_EQ(RunCli({"a", "b", "c"}).exitCode, 2u);
}

}  // namespace
