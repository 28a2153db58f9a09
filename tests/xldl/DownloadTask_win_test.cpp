// The engine's task where Windows behaves in its own way: https through WinHTTP, files that another
// program holds open, network shares and long paths. Under Wine, against nginx (the fixture, whose
// certificate authority the prefix trusts) and the file server in this process.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/WinHandles.h"
#include "engine/xldl/DownloadTask.h"
#include "engine/xldl/FileIo.h"
#include "engine/xldl/HttpStream.h"
#include "engine/xldl/Socket.h"
#include "tests/xldl/TestSupport.h"
#include "tools/fileserver/FileServer.h"

using namespace std::chrono_literals;
using xldl::DownloadTask;
using xldltest::WaitFor;

namespace {

bool Settled(int state) {
    return state == xldl::kStateComplete || state == xldl::kStateFailed || state == xldl::kStateCancelled ||
           state == xldl::kStatePaused;
}

std::wstring WidePath(const std::string& path) {
    int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

class DownloadTaskWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        xldl::NetStartup();
        xldl::SetSecureStreamFactory(&xldl::MakeWinHttpStream);
        ASSERT_TRUE(server_.Start());
        dir_ = xldltest::FreshDir("");
    }
    void TearDown() override { xldl::SetSecureStreamFactory(nullptr); }

    std::shared_ptr<DownloadTask> Make(const std::string& url, const std::string& name, int connections,
                                       const std::string& dir = "") {
        xldl::TaskParams p;
        p.url = url;
        p.fileName = name;
        p.saveDir = dir.empty() ? dir_ : dir;
        p.maxConnections = connections;
        return std::make_shared<DownloadTask>(p);
    }
    xldl::TaskStatus Run(const std::shared_ptr<DownloadTask>& task, std::chrono::milliseconds limit = 120s) {
        task->Start();
        EXPECT_TRUE(WaitFor([&] { return Settled(task->Status().state); }, limit));
        EXPECT_TRUE(task->WaitIdle(30000));
        return task->Status();
    }

    fileserver::FileServer server_;
    std::string dir_;
};

// A pause while https connections wait for a slow server: they let go at once (an abort wakes the
// waiting thread, which closes its own request), and nothing read afterwards is written.
TEST_F(DownloadTaskWinTest, APauseOverSlowHttpsConnectionsTakesEffectAtOnce) {
    std::string base = xldltest::NginxHttps();
    if (base.empty()) GTEST_SKIP() << "nginx fixture not running";
    auto task = Make(base + "/s/mid.bin", "slow.bin", 2);  // 64 KB/s per connection
    task->Start();
    ASSERT_TRUE(WaitFor([&] { return task->Status().downloaded > 0; }, 30s)) << task->Status().failure;
    task->Stop();
    EXPECT_TRUE(task->WaitIdle(5000)) << "a connection still waits for its read";
    uint64_t kept = task->Status().downloaded;
    ASSERT_TRUE(task->WaitIdle(60000));
    EXPECT_EQ(task->Status().downloaded, kept);
    EXPECT_EQ(task->Status().state, xldl::kStatePaused);
}

// Another program (a virus scanner) holds the finished partial file open for a moment: the rename into
// place is tried again instead of failing the download.
TEST_F(DownloadTaskWinTest, ARenameBlockedForAMomentIsTriedAgain) {
    std::string url = server_.UrlFor(61, 1 << 20, "b.bin", "rate=1048576");
    std::string partial = xldltest::PartialPath(dir_, url, "blocked.bin");
    auto task = Make(url, "blocked.bin", 2);
    task->Start();
    ASSERT_TRUE(WaitFor([&] { return xldl::FileExists(partial); }, 30s));
    // a reader that does not share deletion: renaming the file fails while it is open
    UniqueFileHandle scanner(CreateFileW(WidePath(partial).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(scanner.valid()) << GetLastError();
    int state = 0;
    ASSERT_TRUE(WaitFor([&] { return (state = task->Status().state) == xldl::kStateFinishing || Settled(state); }, 30s));
    EXPECT_EQ(state, xldl::kStateFinishing) << "failure " << task->Status().failure;
    scanner.reset();  // the scanner is done
    xldl::TaskStatus s = Run(task);
    ASSERT_EQ(s.state, xldl::kStateComplete) << s.failure;
    EXPECT_EQ(xldltest::Sha256File(dir_ + "blocked.bin"), xldltest::Sha256Generated(61, 1 << 20));
}

// Save folders that the old path functions could not take: new folders on a network share, and a folder
// whose path already uses most of the old 260 characters, so that the partial file's record and its
// temporary file lie beyond them. Both pause and resume from their record.
TEST_F(DownloadTaskWinTest, SaveFoldersOnANetworkShareAndBeyondTheOld260CharacterLimit) {
    std::vector<std::string> dirs;
    std::string unc = xldltest::UncShare();
    if (!unc.empty()) dirs.push_back(unc + "\\" + std::to_string(GetCurrentProcessId()) + "\\new\\folder\\");
    char full[MAX_PATH];
    GetFullPathNameA(dir_.c_str(), MAX_PATH, full, nullptr);
    std::string deep = full;
    while (deep.size() < 230) deep += std::string(40, 'd') + "\\";
    dirs.push_back(deep);
    const uint64_t size = 4 << 20;
    for (const std::string& dir : dirs) {
        std::string url = server_.UrlFor(62, size, "long.bin", "rate=2097152");
        auto first = Make(url, "a-file-name-of-some-length.bin", 2, dir);
        first->Start();
        ASSERT_TRUE(WaitFor([&] { return first->Status().downloaded > (1 << 20) || Settled(first->Status().state); }, 30s));
        ASSERT_EQ(first->Status().failure, xldl::kFailNone) << dir;
        first->Stop();
        ASSERT_TRUE(first->WaitIdle(30000));
        uint64_t kept = first->Status().downloaded;
        uint64_t sentBefore = server_.BodyBytesSent();
        xldl::TaskStatus s = Run(Make(url, "a-file-name-of-some-length.bin", 2, dir));
        ASSERT_EQ(s.state, xldl::kStateComplete) << dir << " failure " << s.failure;
        EXPECT_EQ(xldltest::Sha256File(dir + "a-file-name-of-some-length.bin"), xldltest::Sha256Generated(62, size))
            << dir;
        EXPECT_LE(server_.BodyBytesSent() - sentBefore, size - kept + (1 << 20)) << dir << ": resumed from nothing";
        xldl::RemoveFile(dir + "a-file-name-of-some-length.bin");
    }
}

}  // namespace
