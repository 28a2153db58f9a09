// The engine's task end to end against real servers on loopback: the file server (generated content,
// faults, pacing) in this process and nginx from the fixture.
#include "engine/xldl/DownloadTask.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/xldl/FileIo.h"
#include "engine/xldl/ProgressRecord.h"
#include "engine/xldl/Socket.h"
#include "tests/xldl/GatedStream.h"
#include "tests/xldl/TestSupport.h"
#include "tools/fileserver/FileServer.h"

using namespace std::chrono_literals;
using xldl::DownloadTask;
using xldl::TaskParams;
using xldltest::FreshDir;
using xldltest::WaitFor;

namespace {

bool Settled(int state) {
    return state == xldl::kStateComplete || state == xldl::kStateFailed || state == xldl::kStateCancelled ||
           state == xldl::kStatePaused;
}

class DownloadTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        xldl::NetStartup();
        ASSERT_TRUE(server_.Start());
        dir_ = FreshDir("");
    }

    std::shared_ptr<DownloadTask> Make(const std::string& url, const std::string& name, int connections = 8,
                                       int retryDelayMs = 250) {
        TaskParams p;
        p.url = url;
        p.fileName = name;
        p.saveDir = dir_;
        p.maxConnections = connections;
        p.retryDelayMs = retryDelayMs;
        return std::make_shared<DownloadTask>(p);
    }

    // Starts the task and waits until it settles; returns its final status.
    xldl::TaskStatus Run(const std::shared_ptr<DownloadTask>& task, std::chrono::milliseconds limit = 120s) {
        task->Start();
        EXPECT_TRUE(WaitFor([&] { return Settled(task->Status().state); }, limit));
        EXPECT_TRUE(task->WaitIdle(30000));
        return task->Status();
    }

    fileserver::FileServer server_;
    std::string dir_;
};

TEST_F(DownloadTaskTest, GeneratedFilesOfEverySizeArriveIntact) {
    struct Case {
        uint64_t size;
        int planned;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {200 * 1024, 1}, {(24 << 20) + 12345, 8}};
    for (const Case& c : cases) {
        std::string name = "gen" + std::to_string(c.size) + ".bin";
        auto task = Make(server_.UrlFor(7, c.size, "f.bin"), name);
        xldl::TaskStatus s = Run(task);
        EXPECT_EQ(s.state, xldl::kStateComplete) << c.size << " failure " << s.failure;
        EXPECT_EQ(s.total, c.size);
        EXPECT_EQ(s.downloaded, c.size);
        EXPECT_EQ(xldltest::Sha256File(dir_ + name), xldltest::Sha256Generated(7, c.size)) << c.size;
        EXPECT_TRUE(xldltest::Leftovers(dir_).empty()) << c.size;
    }
}

TEST_F(DownloadTaskTest, NginxFilesArriveIntact) {
    std::string base = xldltest::NginxBase();
    if (base.empty()) GTEST_SKIP() << "nginx fixture not running";
    for (const char* name : {"empty.bin", "one.bin", "small.bin", "mid.bin"}) {
        auto task = Make(base + "/f/" + name, name);
        xldl::TaskStatus s = Run(task);
        EXPECT_EQ(s.state, xldl::kStateComplete) << name << " failure " << s.failure;
        EXPECT_EQ(xldltest::Sha256File(dir_ + name), xldltest::NginxSha(name)) << name;
    }
}

// Servers that misbehave: the file must still come out right, without fetching it many times over.
TEST_F(DownloadTaskTest, FaultyServersStillGiveTheRightFile) {
    struct Case {
        const char* name;
        const char* options;
        uint64_t size;
        double maxServedRatio;  // body bytes the server sent / file size
    };
    const Case cases[] = {
        {"cut every MiB", "drop=1048576", 12 << 20, 1.3},
        {"first responses cut", "drop=300000&dropn=5", 12 << 20, 1.3},
        {"503 three times", "n503=3", 6 << 20, 1.05},
        {"no Range support", "norange=1", 6 << 20, 1.01},
        {"wrong Content-Range", "badrange=1", 6 << 20, 2.5},
        {"chunked without length", "chunked=1", 3 << 20, 1.01},
        {"redirected three times", "redirect=3", 6 << 20, 1.05},
        {"stall once for 60 s", "drop=1048576&stall=60000&stalln=1", 12 << 20, 1.3},
        {"at most two at a time", "cap=2", 12 << 20, 1.05},
    };
    for (const Case& c : cases) {
        uint64_t before = server_.BodyBytesSent();
        std::string name = std::string("fault") + std::to_string(&c - cases) + ".bin";
        auto task = Make(server_.UrlFor(11, c.size, "x.bin", c.options), name);
        auto started = std::chrono::steady_clock::now();
        xldl::TaskStatus s = Run(task, 90s);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(s.state, xldl::kStateComplete) << c.name << ": failure " << s.failure;
        EXPECT_EQ(xldltest::Sha256File(dir_ + name), xldltest::Sha256Generated(11, c.size)) << c.name;
        double served = static_cast<double>(server_.BodyBytesSent() - before) / static_cast<double>(c.size);
        EXPECT_LE(served, c.maxServedRatio) << c.name;
        if (served > c.maxServedRatio)
            for (const auto& r : server_.Server().Requests())
                std::printf("  conn %d %s %s\n", r.connection, r.target.c_str(), r.Find("Range").value_or("-").c_str());
        server_.Server().ClearLog();
        EXPECT_LT(seconds, 30) << c.name;  // a stall costs seconds, not its full minute
    }
}

TEST_F(DownloadTaskTest, RefusalsAndChangesEndInFailureWithTheirCode) {
    struct Case {
        const char* name;
        std::string url;
        int failure;
    };
    const Case cases[] = {
        {"not found", server_.UrlFor(1, 1000, "a", "status=404"), xldl::kFailHttpStatus + 404},
        {"server error", server_.UrlFor(1, 1000, "a", "status=500"), xldl::kFailHttpStatus + 500},
        {"forbidden", server_.UrlFor(1, 1000, "a", "status=403"), xldl::kFailHttpStatus + 403},
        {"size changed", server_.UrlFor(1, 8 << 20, "a", "sizeafter=9000000&switch=1"), xldl::kFailRemoteChanged},
        {"endless redirects", server_.UrlFor(1, 1000, "a", "redirect=30"), xldl::kFailTooManyRedirects},
        {"not http", "ftp://127.0.0.1/x", xldl::kFailBadAddress},
    };
    for (const Case& c : cases) {
        auto task = Make(c.url, "refused.bin");
        xldl::TaskStatus s = Run(task, 60s);
        EXPECT_EQ(s.state, xldl::kStateFailed) << c.name;
        EXPECT_EQ(s.failure, c.failure) << c.name;
        EXPECT_FALSE(xldl::FileExists(dir_ + "refused.bin")) << c.name;
    }
}

TEST_F(DownloadTaskTest, PauseKeepsProgressAndContinueFinishesWithoutRefetching) {
    const uint64_t size = 6 << 20;
    std::string url = server_.UrlFor(21, size, "p.bin", "rate=2097152");
    auto task = Make(url, "paused.bin", 4);
    task->Start();
    ASSERT_TRUE(WaitFor([&] { return task->Status().downloaded > (1 << 20); }, 30s));
    task->Stop();
    EXPECT_EQ(task->Status().state, xldl::kStatePaused);  // at once, while the connections wind down
    ASSERT_TRUE(task->WaitIdle(30000));
    uint64_t kept = task->Status().downloaded;
    std::string partial = xldltest::PartialPath(dir_, url, "paused.bin");
    EXPECT_TRUE(xldl::FileExists(partial));
    EXPECT_TRUE(xldl::FileExists(partial + ".progress"));
    xldl::TaskStatus s = Run(task, 60s);
    ASSERT_EQ(s.state, xldl::kStateComplete) << s.failure;
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(xldltest::Sha256File(dir_ + "paused.bin"), xldltest::Sha256Generated(21, size));
    EXPECT_LE(server_.BodyBytesSent(), size + size / 10);
}

TEST_F(DownloadTaskTest, NewTaskForTheSameFileResumesFromTheRecord) {
    const uint64_t size = 8 << 20;
    std::string url = server_.UrlFor(22, size, "r.bin", "rate=4194304");
    {
        auto first = Make(url, "resumed.bin", 4);
        first->Start();
        ASSERT_TRUE(WaitFor([&] { return first->Status().downloaded > (3 << 20); }, 30s));
        first->Stop();
        ASSERT_TRUE(first->WaitIdle(30000));
    }  // the first task is gone, as after a restart of the program
    uint64_t sentBefore = server_.BodyBytesSent();
    auto second = Make(url, "resumed.bin", 4);
    xldl::TaskStatus s = Run(second, 60s);
    ASSERT_EQ(s.state, xldl::kStateComplete) << s.failure;
    EXPECT_EQ(xldltest::Sha256File(dir_ + "resumed.bin"), xldltest::Sha256Generated(22, size));
    EXPECT_LE(server_.BodyBytesSent() - sentBefore, size - (3 << 20) + (1 << 20)) << "re-fetched what it had";
}

TEST_F(DownloadTaskTest, ARecordOfAnotherVersionOfTheFileIsNotTrusted) {
    const uint64_t size = 4 << 20;
    std::string url = server_.UrlFor(23, size, "v.bin", "rate=4194304");
    auto first = Make(url, "version.bin", 2);
    first->Start();
    ASSERT_TRUE(WaitFor([&] { return first->Status().downloaded > (1 << 20); }, 30s));
    first->Stop();
    ASSERT_TRUE(first->WaitIdle(30000));
    // the record says its pieces belong to another version (ETag) of the file than the server has now
    std::string text;
    xldl::ProgressRecord record;
    std::string partial = xldltest::PartialPath(dir_, url, "version.bin");
    ASSERT_TRUE(xldl::ReadSmallFile(partial + ".progress", 1 << 20, &text));
    ASSERT_TRUE(xldl::ParseProgress(text, &record));
    ASSERT_GT(record.done.Total(), 0u);
    record.etag = "\"an-older-version\"";
    // and the partial file holds other bytes than this version's
    {
        xldl::OutputFile f;
        ASSERT_EQ(f.Open(partial, false), xldl::FileError::kNone);
        std::string junk(1 << 20, 'j');
        ASSERT_EQ(f.WriteAt(0, junk.data(), junk.size()), xldl::FileError::kNone);
    }
    ASSERT_EQ(xldl::WriteFileAtomically(partial + ".progress", xldl::SerializeProgress(record)),
              xldl::FileError::kNone);
    xldl::TaskStatus s = Run(Make(url, "version.bin", 2), 60s);
    ASSERT_EQ(s.state, xldl::kStateComplete) << s.failure;
    EXPECT_EQ(xldltest::Sha256File(dir_ + "version.bin"), xldltest::Sha256Generated(23, size));
}

TEST_F(DownloadTaskTest, CancelRemovesPartialFileAndRecord) {
    std::string url = server_.UrlFor(24, 8 << 20, "c.bin", "rate=1048576");
    std::string partial = xldltest::PartialPath(dir_, url, "cancelled.bin");
    auto task = Make(url, "cancelled.bin", 2);
    task->Start();
    ASSERT_TRUE(WaitFor([&] { return xldl::FileExists(partial + ".progress"); }, 30s));
    task->Stop();
    task->Delete();
    EXPECT_EQ(task->Status().state, xldl::kStateCancelled);
    ASSERT_TRUE(task->WaitIdle(30000));
    EXPECT_TRUE(xldltest::Leftovers(dir_).empty());
    EXPECT_FALSE(xldl::FileExists(dir_ + "cancelled.bin"));
    task->Start();  // a cancelled task stays cancelled
    EXPECT_EQ(task->Status().state, xldl::kStateCancelled);
}

TEST_F(DownloadTaskTest, ReferrerAndCookiesGoWithEveryRequestButNeverAsExtraHeaders) {
    TaskParams p;
    p.url = server_.UrlFor(30, 3 << 20, "h.bin", "redirect=1");
    p.fileName = "headers.bin";
    p.saveDir = dir_;
    p.referrer = "http://pan.example/s/1abc";
    p.cookies = "BDCLND=x%2Fy; STOKEN=1\r\nX-Injected: 1";  // a line break must not start a header
    p.maxConnections = 2;
    auto task = std::make_shared<DownloadTask>(p);
    xldl::TaskStatus s = Run(task);
    ASSERT_EQ(s.state, xldl::kStateComplete) << s.failure;
    std::vector<testserver::Request> requests = server_.Server().Requests();
    ASSERT_GE(requests.size(), 2u);
    for (const testserver::Request& r : requests) {
        EXPECT_EQ(r.Find("Referer").value_or(""), "http://pan.example/s/1abc") << r.target;
        EXPECT_EQ(r.Find("Cookie").value_or(""), "BDCLND=x%2Fy; STOKEN=1X-Injected: 1") << r.target;
        EXPECT_FALSE(r.Find("X-Injected").has_value());
    }
    // connections are kept for further requests rather than opened for each
    EXPECT_LT(server_.ConnectionsAccepted(), static_cast<int>(requests.size()));
}

TEST_F(DownloadTaskTest, UntrustedNamesStayInsideTheSaveDirectory) {
    struct Case {
        const char* given;
        const char* saved;
    };
    const Case cases[] = {
        {"..\\..\\evil.exe", ".._.._evil.exe"},
        {"../../evil.exe", ".._.._evil.exe"},
        {"C:\\Windows\\evil.dll", "C__Windows_evil.dll"},
        {"NUL.txt", "_NUL.txt"},
        {"..", "download"},
    };
    for (const Case& c : cases) {
        auto task = Make(server_.UrlFor(25, 1000, "n.bin"), c.given);
        xldl::TaskStatus s = Run(task);
        EXPECT_EQ(s.state, xldl::kStateComplete) << c.given;
        EXPECT_EQ(s.fileName, c.saved);
        EXPECT_TRUE(xldl::FileExists(dir_ + c.saved)) << c.given;
        xldl::RemoveFile(dir_ + c.saved);
    }
}

TEST_F(DownloadTaskTest, ExistingFileGetsANumberedNameUnlessRenamingIsOff) {
    std::string url = server_.UrlFor(26, 5000, "d.bin");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Run(Make(url, "dup.tar.gz")).fileName, i == 0 ? "dup.tar.gz" : "dup.tar(" + std::to_string(i) + ").gz");
    TaskParams p;
    p.url = server_.UrlFor(27, 7000, "d.bin");
    p.fileName = "dup.tar.gz";
    p.saveDir = dir_;
    p.noAutoRename = true;
    auto replace = std::make_shared<DownloadTask>(p);
    EXPECT_EQ(Run(replace).fileName, "dup.tar.gz");
    EXPECT_EQ(xldl::FileSize(dir_ + "dup.tar.gz"), 7000);
}

TEST_F(DownloadTaskTest, FullDiskEndsInFailureNotInACorruptFile) {
    std::string tiny = xldltest::TinyDiskDir();
    if (tiny.empty()) GTEST_SKIP() << "no tiny filesystem mounted by the fixture";
    for (const std::string& leftover : xldltest::Leftovers(tiny + "/")) xldl::RemoveFile(tiny + "/" + leftover);
    for (const char* leftover : {"/filler", "/full.bin"}) xldl::RemoveFile(tiny + leftover);
    ASSERT_GT(xldl::FreeSpace(tiny), 0);
    // too big from the start: refused before a byte is written
    TaskParams p;
    p.url = server_.UrlFor(28, 64 << 20, "big.bin");
    p.fileName = "full.bin";
    p.saveDir = tiny + "/";
    auto tooBig = std::make_shared<DownloadTask>(p);
    xldl::TaskStatus s = Run(tooBig, 60s);
    EXPECT_EQ(s.state, xldl::kStateFailed);
    EXPECT_EQ(s.failure, xldl::kFailDiskFull);
    EXPECT_FALSE(xldl::FileExists(tiny + "/full.bin"));

    // the disk fills up while the download runs (another program takes the space)
    p.url = server_.UrlFor(29, 3 << 20, "fills.bin", "rate=1048576");
    auto filling = std::make_shared<DownloadTask>(p);
    filling->Start();
    ASSERT_TRUE(WaitFor([&] { return filling->Status().downloaded > (256 << 10); }, 30s));
    {
        xldl::OutputFile filler;
        ASSERT_EQ(filler.Open(tiny + "/filler", true), xldl::FileError::kNone);
        std::string block(64 << 10, 'f');
        for (uint64_t at = 0; filler.WriteAt(at, block.data(), block.size()) == xldl::FileError::kNone; at += block.size()) {
        }
    }
    ASSERT_TRUE(WaitFor([&] { return Settled(filling->Status().state); }, 60s));
    s = filling->Status();
    EXPECT_EQ(s.state, xldl::kStateFailed);
    EXPECT_EQ(s.failure, xldl::kFailDiskFull);
    EXPECT_FALSE(xldl::FileExists(tiny + "/full.bin"));
    filling->Delete();
    ASSERT_TRUE(filling->WaitIdle(10000));
    EXPECT_TRUE(xldltest::Leftovers(tiny + "/").empty());
    xldl::RemoveFile(tiny + "/filler");
}

// A pause that arrives while connections are still being made: whatever those connections bring once
// they are made (here they even ignore the abort, as if it had been lost) is never written.
TEST_F(DownloadTaskTest, APauseWhileConnectionsAreBeingMadeStopsEveryWrite) {
    xldltest::GatedStreams gate(1);  // the probe gets through; every later request waits at the gate
    std::string url = "https://gated.test/gen/31/8388608/g.bin";
    auto task = Make(url, "gated.bin", 4);
    task->Start();
    ASSERT_TRUE(WaitFor([&] { return gate.Waiting() == 4; }, 30s)) << "four connections being made";
    task->Stop();
    gate.Open();
    ASSERT_TRUE(task->WaitIdle(30000));
    EXPECT_EQ(task->Status().state, xldl::kStatePaused);
    EXPECT_EQ(task->Status().downloaded, 1u << 20) << "only the probe's answer arrived before the pause";
    std::string text;
    xldl::ProgressRecord record;
    ASSERT_TRUE(xldl::ReadSmallFile(xldltest::PartialPath(dir_, url, "gated.bin") + ".progress", 1 << 20, &text));
    ASSERT_TRUE(xldl::ParseProgress(text, &record));
    EXPECT_EQ(record.done.Total(), 1u << 20);
}

// Two files of one name from different places: neither task touches the other's partial file, whether
// it runs after the other paused or is cancelled while the other runs.
TEST_F(DownloadTaskTest, TasksSavingUnderOneNameKeepTheirOwnPartialFiles) {
    const uint64_t size = 6 << 20;
    std::string urlA = server_.UrlFor(41, size, "same.bin", "rate=4194304");
    std::string urlB = server_.UrlFor(42, size, "same.bin");
    auto a = Make(urlA, "same.bin", 4);
    a->Start();
    ASSERT_TRUE(WaitFor([&] { return a->Status().downloaded > (2 << 20); }, 30s));
    a->Stop();
    ASSERT_TRUE(a->WaitIdle(30000));
    uint64_t kept = a->Status().downloaded;

    xldl::TaskStatus b = Run(Make(urlB, "same.bin", 4));  // the other file, while the first is paused
    ASSERT_EQ(b.state, xldl::kStateComplete) << b.failure;
    EXPECT_EQ(xldltest::Sha256File(dir_ + b.fileName), xldltest::Sha256Generated(42, size));

    // a third task for the other file is cancelled before it ever ran, while the first one runs again
    a->Start();
    Make(urlB, "same.bin", 4)->Delete();
    uint64_t sentBefore = server_.BodyBytesSent();
    ASSERT_TRUE(WaitFor([&] { return Settled(a->Status().state); }, 60s));
    ASSERT_TRUE(a->WaitIdle(30000));
    xldl::TaskStatus s = a->Status();
    ASSERT_EQ(s.state, xldl::kStateComplete) << s.failure;
    EXPECT_EQ(xldltest::Sha256File(dir_ + s.fileName), xldltest::Sha256Generated(41, size));
    EXPECT_NE(s.fileName, b.fileName);
    EXPECT_LE(server_.BodyBytesSent() - sentBefore, size - kept + (1 << 20)) << "the first file started over";
    EXPECT_TRUE(xldltest::Leftovers(dir_).empty());
}

// A share service hands out a new address for the same file each time (a new signature, a new expiry):
// a task for the new address resumes what a task for the old one left.
TEST_F(DownloadTaskTest, ANewAddressOfTheSameFileResumesItsPartialFile) {
    const uint64_t size = 8 << 20;
    auto first = Make(server_.UrlFor(43, size, "r.bin", "rate=4194304&sign=aaaa&expires=1"), "signed.bin", 4);
    first->Start();
    ASSERT_TRUE(WaitFor([&] { return first->Status().downloaded > (3 << 20); }, 30s));
    first->Stop();
    ASSERT_TRUE(first->WaitIdle(30000));
    uint64_t kept = first->Status().downloaded;
    uint64_t sentBefore = server_.BodyBytesSent();
    xldl::TaskStatus s = Run(Make(server_.UrlFor(43, size, "r.bin", "rate=4194304&sign=bbbb&expires=2"), "signed.bin", 4));
    ASSERT_EQ(s.state, xldl::kStateComplete) << s.failure;
    EXPECT_EQ(xldltest::Sha256File(dir_ + "signed.bin"), xldltest::Sha256Generated(43, size));
    EXPECT_LE(server_.BodyBytesSent() - sentBefore, size - kept + (1 << 20)) << "re-fetched what it had";
}

// Servers with which a download can never get anywhere: the task fails with its code after a bounded
// number of attempts, each after a pause, instead of asking again for ever.
TEST_F(DownloadTaskTest, ServersThatNeverLetADownloadProgressMakeItFail) {
    struct Case {
        const char* name;
        const char* options;
        int failure;
        uint64_t maxServed;  // body bytes over all attempts
    };
    const uint64_t size = 4 << 20;
    const Case cases[] = {
        {"no Range, always cut at the same place", "norange=1&drop=1048576", xldl::kFailTimeout, 10u << 20},
        {"no Range, then short bodies that end with the connection", "norange=1&drop=1048576&nolength=1",
         xldl::kFailTimeout, 10u << 20},
        {"empty bodies before the promised end", "nolength=0&drop=0", xldl::kFailTimeout, 0},
        {"206 with a wrong Content-Range to a plain GET", "badrange=1&range206=1", xldl::kFailProtocol, 2u << 20},
    };
    for (const Case& c : cases) {
        uint64_t before = server_.BodyBytesSent();
        size_t requestsBefore = server_.RequestCount();
        auto task = Make(server_.UrlFor(44, size, "never.bin", c.options), "never.bin", 4, 10);
        xldl::TaskStatus s = Run(task, 60s);
        EXPECT_EQ(s.state, xldl::kStateFailed) << c.name;
        EXPECT_EQ(s.failure, c.failure) << c.name;
        EXPECT_LE(server_.BodyBytesSent() - before, c.maxServed) << c.name;
        EXPECT_LE(server_.RequestCount() - requestsBefore, 4u * (DownloadTask::kMaxFailures + 2)) << c.name;
        EXPECT_FALSE(xldl::FileExists(dir_ + "never.bin")) << c.name;
    }
}

// Memory runs out as it does in a 32-bit process whose address space is used up. No exception ever
// reaches the caller or ends the process: a connection makes do with a smaller buffer, and where there
// is nothing to make do with the task fails with its code, leaving nothing running.
TEST_F(DownloadTaskTest, RunningOutOfMemoryNeverEndsTheProcess) {
    {
        xldltest::FailingAllocations noMegabyte(1 << 20);
        xldl::TaskStatus s = Run(Make(server_.UrlFor(45, 6 << 20, "m.bin"), "m.bin", 4));
        EXPECT_EQ(s.state, xldl::kStateComplete) << s.failure;
    }
    EXPECT_EQ(xldltest::Sha256File(dir_ + "m.bin"), xldltest::Sha256Generated(45, 6 << 20));

    {
        xldltest::FailingAllocations nothingBig(32 << 10);
        xldl::TaskStatus s = Run(Make(server_.UrlFor(46, 6 << 20, "n.bin", "rate=1048576"), "n.bin", 4));
        EXPECT_EQ(s.state, xldl::kStateFailed);
        EXPECT_EQ(s.failure, xldl::kFailOutOfMemory);
    }

    auto task = Make(server_.UrlFor(47, 100000, "t.bin"), "t.bin", 4);
    {
        xldltest::FailingAllocations nothingHere(SIZE_MAX, true);  // not even the thread's state
        task->Start();
    }
    EXPECT_TRUE(task->WaitIdle(0)) << "a task whose thread could not start must not look as if it ran";
    EXPECT_EQ(task->Status().state, xldl::kStateFailed);
    EXPECT_EQ(task->Status().failure, xldl::kFailOutOfMemory);
    xldl::TaskStatus s = Run(task);
    EXPECT_EQ(s.state, xldl::kStateComplete) << s.failure;
}

// The progress record cannot be written (something else is in the way of it): the task says so before
// it fetches anything, rather than downloading without the means to resume.
TEST_F(DownloadTaskTest, ARecordThatCannotBeWrittenFailsTheTaskBeforeAnyByte) {
    std::string url = server_.UrlFor(48, 4 << 20, "w.bin");
    std::string record = xldltest::PartialPath(dir_, url, "blocked.bin") + ".progress";
    ASSERT_EQ(xldl::CreateDirectories(record + ".tmp"), xldl::FileError::kNone);
    uint64_t before = server_.BodyBytesSent();
    xldl::TaskStatus s = Run(Make(url, "blocked.bin", 4));
    EXPECT_EQ(s.state, xldl::kStateFailed);
    EXPECT_EQ(s.failure, xldl::kFailWrite);
    EXPECT_LE(server_.BodyBytesSent() - before, 1u << 20) << "only the probe's answer";
    EXPECT_EQ(s.downloaded, 0u);
}

// One connection waits out a minute of Retry-After while another finds that the file changed: the task
// fails at once, it does not sleep out the minute.
TEST_F(DownloadTaskTest, AFailureWakesConnectionsWaitingOutALongRetryAfter) {
    auto task = Make(server_.UrlFor(49, 8 << 20, "c.bin", "rate=2097152&cap=1&retry=60&sizeafter=9000000&switch=2"),
                     "changed.bin", 2);
    task->Start();
    ASSERT_TRUE(WaitFor([&] { return Settled(task->Status().state); }, 20s));
    EXPECT_TRUE(task->WaitIdle(20000)) << "a connection slept on";
    EXPECT_EQ(task->Status().state, xldl::kStateFailed);
    EXPECT_EQ(task->Status().failure, xldl::kFailRemoteChanged);
}

}  // namespace
