// quillet-cli fetch, run as the user runs it (the built quillet-cli.exe and xldl.dll beside this test
// program) against the share-service simulator: a whole share arrives with its folders and the right bytes
// in every file, a rerun downloads nothing, a run killed half-way finishes on the next one without starting
// over, and a file or folder that fails is named while the rest arrives.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/TextCodec.h"
#include "tests/support/ChildProcess_win.h"
#include "tools/simulator/ShareSimulator.h"

namespace fs = std::filesystem;

namespace {

// The "whole" share holds 17 files: nested non-ASCII and emoji names, a folder and a file whose
// names Windows refuses, an empty folder, a zero-byte file and twelve generated files. The
// "broken" share holds a file served with status 404 and a folder whose listing is cut. The "slow"
// share holds one 4 MiB file sent at a limited rate, so a run can be killed part-way.
const char* kScenario = R"({"shares": [
  {"id": "whole", "headerCharsetOnly": true, "files": [
    {"name": "资料", "children": [
      {"name": "🌊 照片", "children": [
        {"name": "한글 폴더", "children": [{"name": "깊은 곳 🐚.txt", "size": 70001}]},
        {"name": "海.jpg", "size": 800000}]},
      {"name": "a:b?", "children": [{"name": "CON.txt", "size": 5}]},
      {"name": "空文件夹", "children": []},
      {"name": "README.txt", "size": 0},
      {"generate": {"count": 12, "name": "照片_{n}.jpg", "size": 30000, "sizeStep": 100}}]},
    {"name": "🎵 음악.mp3", "size": 3000000}]},
  {"id": "broken", "files": [
    {"name": "好", "children": [{"name": "a.bin", "size": 1000}, {"name": "gone.bin", "size": 1000, "fileOptions": "status=404"}]},
    {"name": "坏", "listFault": "cut", "children": [{"name": "lost.bin", "size": 10}]},
    {"name": "b.bin", "size": 2000}]},
  {"id": "slow", "files": [{"name": "慢.bin", "size": 4194304, "fileOptions": "rate=131072"}]}
]})";

// Converts through std::wstring, which holds UTF-16 on Windows, so non-ASCII names survive without
// the ANSI code page.
std::string Utf8(const fs::path& p) {
    std::wstring w = p.wstring();
    return Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

// This is the reverse of Utf8, used to build paths from the scenario's UTF-8 names.
fs::path PathOf(const std::string& utf8) {
    std::u16string w = Utf8ToUtf16(utf8);
    return fs::path(std::wstring(w.begin(), w.end()));
}

std::string ReadFileBytes(const fs::path& p) {
    // Binary mode keeps the bytes exact. A missing file yields an empty string, and the comparison
    // then fails.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FetchCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        std::optional<simulator::Scenario> scenario = simulator::LoadScenario(kScenario, &error);
        ASSERT_TRUE(scenario) << error;
        sim = std::make_unique<simulator::ShareSimulator>(std::move(*scenario));
        ASSERT_TRUE(sim->Start()) << sim->LastError();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The root directory is named after the process and the test, so parallel or repeated runs
        // do not share a download folder.
        root = fs::path(temp) / ("quillet-fetch-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing leftovers first keeps files from an earlier run from making a fetch look
        // complete.
        fs::remove_all(root);
    }
    void TearDown() override {
        std::error_code ignored;
        // Errors are ignored so that cleanup never fails a test.
        fs::remove_all(root, ignored);
    }

    ProgramRun Fetch(const std::string& share, const std::function<bool()>& killWhen = {}) {
        // Three parallel jobs are used so that downloads overlap.
        std::vector<std::string> args{"fetch", sim->ShareLink(share), "--dir", Utf8(root), "--jobs", "3"};
        // The run is killed once killWhen returns true; the kill test checks this through
        // run.killed.
        ProgramRun run = RunProgramUntil(BesideTestProgram(L"quillet-cli.exe"), args, killWhen);
        EXPECT_TRUE(run.started) << "quillet-cli.exe is not built";
        return run;
    }

    // Every file of the share at its place (the scenario's path, with the names Windows cannot take made
    // safe), holding exactly the bytes its address serves.
    void ExpectFilesOf(const std::string& shareId, const std::map<std::string, std::string>& renamed = {}) {
        // The id must exist in kScenario, because the result is dereferenced unchecked.
        const simulator::SimShare& share = *sim->scenario().FindById(shareId);
        for (const simulator::SimEntry& e : share.entries) {
            // Scenario paths start with '/', which is dropped to make them relative to root.
            std::string local = e.path.substr(1);
            for (const auto& [from, to] : renamed) {
                // Each renaming replaces only the first occurrence of its text in the path.
                if (std::size_t at = local.find(from); at != std::string::npos) local.replace(at, from.size(), to);
            }
            const fs::path p = root / PathOf(local);
            if (e.isDir) {
                EXPECT_TRUE(fs::is_directory(p)) << local;
                continue;
            }
            ASSERT_TRUE(fs::is_regular_file(p)) << local;
            EXPECT_EQ(fs::file_size(p), e.size) << local;
            // Compares every byte against what the simulator serves for the file's full range.
            EXPECT_TRUE(ReadFileBytes(p) == simulator::ShareSimulator::FileBytes(e, 0, static_cast<std::size_t>(e.size)))
                << local << ": content differs";
        }
    }

    std::unique_ptr<simulator::ShareSimulator> sim;
    fs::path root;
};

TEST_F(FetchCommandTest, WholeShareArrivesAndARerunDownloadsNothing) {
    ProgramRun run = Fetch("whole");
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    ExpectFilesOf("whole", {{"a:b?", "a_b_"}, {"CON.txt", "_CON.txt"}});
    // The count of 17 covers every file in "whole", the zero-byte one included.
    EXPECT_NE(run.out.find("fetched 17 files, 0 already complete, 0 failed"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(root / ".quillet-fetch"));  // nothing left to resume

    // The bytes sent so far are recorded, because a rerun over complete files must add none.
    const std::uint64_t served = sim->files().BodyBytesSent();
    run = Fetch("whole");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_NE(run.out.find("fetched 0 files, 17 already complete, 0 failed"), std::string::npos) << run.out;
    EXPECT_EQ(sim->files().BodyBytesSent(), served);
}

// The engine keeps a download's partial file beside it as "name.<hash of the address>.part".
bool HasPartialFile(const fs::path& root, const std::string& utf8Name) {
    // The match needs the name, a dot, at least one more character and then ".part". Only direct
    // children of root are searched.
    const std::string prefix = utf8Name + ".";
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = Utf8(entry.path().filename());
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() + 5 && name.compare(name.size() - 5, 5, ".part") == 0)
            return true;
    }
    return false;
}

TEST_F(FetchCommandTest, KilledHalfWayTheRerunFinishesWithoutStartingOver) {
    const std::uint64_t size = 4194304;
    // The run is killed once more than a quarter of the file, 1048576 bytes, has been served.
    ProgramRun run = Fetch("slow", [&] { return sim->files().BodyBytesSent() > size / 4; });
    ASSERT_TRUE(run.killed) << run.out << run.err;
    EXPECT_TRUE(HasPartialFile(root, "慢.bin"));
    const std::uint64_t servedBeforeKill = sim->files().BodyBytesSent();

    run = Fetch("slow");
    ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
    ExpectFilesOf("slow");
    // what the rerun took is what the first run had not written: it did not start from byte 0 again
    const std::uint64_t rerun = sim->files().BodyBytesSent() - servedBeforeKill;
    // If the rerun restarted, it would take all 4194304 bytes. The limit of 3670016, seven eighths
    // of the file, leaves room for bytes that were served but not written before the kill.
    EXPECT_LT(rerun, size - size / 8) << "the rerun fetched " << rerun << " bytes";
    EXPECT_FALSE(HasPartialFile(root, "慢.bin"));
}

TEST_F(FetchCommandTest, FailuresAreNamedAndEverythingElseArrives) {
    ProgramRun run = Fetch("broken");
    // Exit code 1 means at least one file or folder failed, while the rest still arrived.
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
    EXPECT_NE(run.err.find("failed: /好/gone.bin: the server refused with HTTP status 404"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the folder /坏 could not be listed"), std::string::npos) << run.err;
    const simulator::SimShare& share = *sim->scenario().FindById("broken");
    for (const std::string path : {"/好/a.bin", "/b.bin"}) {
        const simulator::SimEntry& e = *share.FindPath(path);
        EXPECT_EQ(ReadFileBytes(root / PathOf(path.substr(1))), simulator::ShareSimulator::FileBytes(e, 0, e.size)) << path;
    }
    // A refused file leaves nothing behind under its name.
    EXPECT_FALSE(fs::exists(root / PathOf("好/gone.bin")));
    EXPECT_TRUE(fs::is_directory(root / PathOf("坏")));  // the folder is there, its listing is not
}

TEST_F(FetchCommandTest, ResolveWritesTheListForOtherDownloaders) {
    fs::create_directories(root);
    const fs::path list = root / "list.txt";
    // Resolve only lists the files. It writes, for each one, an address line followed by an
    // indented "  out=" line with the local path.
    std::vector<std::string> args{"resolve", sim->ShareLink("whole"), "--aria2", Utf8(list)};
    ProgramRun run = RunProgram(BesideTestProgram(L"quillet-cli.exe"), args);
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    std::string text = ReadFileBytes(list);
    std::map<std::string, std::string> outs;  // out= path -> address
    std::size_t at = 0;
    // Reads the list in pairs of lines, so every entry must end with a newline.
    while (at < text.size()) {
        std::size_t lineEnd = text.find('\n', at);
        std::size_t next = text.find('\n', lineEnd + 1);
        ASSERT_NE(next, std::string::npos) << text;
        std::string address = text.substr(at, lineEnd - at);
        std::string option = text.substr(lineEnd + 1, next - lineEnd - 1);
        ASSERT_EQ(option.rfind("  out=", 0), 0u) << option;
        outs[option.substr(6)] = address;
        at = next + 1;
    }
    EXPECT_EQ(outs.size(), 17u);
    EXPECT_EQ(outs.count("资料/🌊 照片/한글 폴더/깊은 곳 🐚.txt"), 1u);
    // The list uses the same safe names as fetch, so its paths match what fetch would write.
    EXPECT_EQ(outs.count("资料/a_b_/_CON.txt"), 1u);
    // Every address must point under the simulator's "/gen/" path.
    for (const auto& [out, address] : outs) EXPECT_EQ(address.rfind(sim->files().BaseUrl() + "/gen/", 0), 0u) << out;

    // a listing that fails: named on the incomplete line, exit 1
    run = RunProgram(BesideTestProgram(L"quillet-cli.exe"), {"resolve", sim->ShareLink("broken")});
    // A folder that cannot be listed still makes resolve exit with 1.
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.out.find("\nincomplete\t/坏\t"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("the folder /坏 could not be listed"), std::string::npos) << run.err;
}

}  // namespace
