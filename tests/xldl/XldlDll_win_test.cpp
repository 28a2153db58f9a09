// xldl.dll through its C interface only, as the application uses it: loaded by name, functions looked up
// by their plain exported names, the packed records filled byte by byte. Under Wine, against nginx (the
// fixture) and the file server running in this process.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/xldl/XldlCodes.h"
#include "engine/xldl/XldlRecords.h"
#include "tests/xldl/TestSupport.h"
#include "tools/fileserver/FileServer.h"

using namespace std::chrono_literals;
using xldltest::WaitFor;

namespace {

using InitFn = BOOL(WINAPI*)();
using CreateFn = DWORD(WINAPI*)(const XldlTaskParams*);
using HandleFn = BOOL(WINAPI*)(DWORD);
using QueryFn = BOOL(WINAPI*)(DWORD, XldlTaskInfo*);

// Looks a plain exported name up in the loaded module and returns it as the wanted function type;
// a name the module does not export gives nullptr, which Engine::Loaded then reports.
template <typename T>
T Proc(HMODULE module, const char* name) {  // through void*: FARPROC's own type says nothing
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Holds xldl.dll loaded by name with its six entry points, bound the way the application binds
// them; Load and Unload can be called again within one test to imitate a restart of the
// application.
class Engine {
public:
    Engine() { Load(); }
    ~Engine() { Unload(); }
    // Each Load fetches all six entry points afresh and calls XL_Init only when it was found, so a
    // missing export leaves Loaded false instead of crashing here.
    void Load() {
        module_ = LoadLibraryW(L"xldl.dll");
        if (!module_) return;
        init = Proc<InitFn>(module_, "XL_Init");
        create = Proc<CreateFn>(module_, "XL_CreateTask");
        start = Proc<HandleFn>(module_, "XL_StartTask");
        stop = Proc<HandleFn>(module_, "XL_StopTask");
        remove = Proc<HandleFn>(module_, "XL_DeleteTask");
        query = Proc<QueryFn>(module_, "XL_QueryTaskInfoEx");
        if (init) init();
    }
    // The entry-point fields keep their old values after Unload; Loaded checks module_ first, so
    // they count as usable again only once Load has refilled them.
    void Unload() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }
    bool Loaded() const { return module_ && init && create && start && stop && remove && query; }
    HMODULE Module() const { return module_; }

    InitFn init = nullptr;
    CreateFn create = nullptr;
    HandleFn start = nullptr, stop = nullptr, remove = nullptr;
    QueryFn query = nullptr;

private:
    HMODULE module_ = nullptr;
};

// Writes text into a fixed array of UTF-16 units inside a record; the field is zeroed first (two
// bytes per unit), so everything after the converted text reads as NUL.
void SetField(char16_t* field, size_t units, const std::string& utf8) {
    std::memset(field, 0, units * 2);
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, reinterpret_cast<wchar_t*>(field), static_cast<int>(units));
}

// Reads a field up to its first NUL, or over its full length when there is none. A UTF-16 unit
// never needs more than three UTF-8 bytes and a surrogate pair needs four, so four bytes per unit
// is always enough; the string is then cut to what the conversion wrote.
std::string FromField(const char16_t* field, size_t units) {
    size_t n = 0;
    while (n < units && field[n]) ++n;
    std::string out(n * 4, '\0');
    int bytes = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(field), static_cast<int>(n), out.data(),
                                    static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes));
    return out;
}

// The path is resolved against the current directory and forward slashes become backslashes, since
// the engine takes an absolute Windows directory ending in a separator.
std::string WindowsDir(const std::string& relative) {  // absolute, with backslashes, ending in one
    char full[MAX_PATH];
    GetFullPathNameA(relative.c_str(), MAX_PATH, full, nullptr);
    std::string dir = full;
    for (char& c : dir)
        if (c == '/') c = '\\';
    if (dir.back() != '\\') dir += '\\';
    return dir;
}

// States at which polling stops, matching the command-line tool's labels: 1 cancelled, 2 paused, 4
// complete, 7 failed; 3 (downloading) and 5 (sending the request) keep a wait going.
bool Settled(int state) { return state == 1 || state == 2 || state == 4 || state == 7; }

// Each test gets the engine loaded, the in-process file server started and an empty save directory
// named after the test; an ASSERT failing in SetUp ends the test before its body runs.
class XldlDll : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.Loaded()) << "xldl.dll missing or an export is decorated";
        ASSERT_TRUE(server_.Start());
        dir_ = WindowsDir(xldltest::FreshDir(""));
    }

    // Builds the parameter record as the application fills it: the fixture's directory by default,
    // resume on and automatic renaming allowed (noAutoRename 0). Returns the engine's handle,
    // which is 0 when no task was created.
    DWORD Create(const std::string& url, const std::string& name, const std::string& dir = "", int resume = 1,
                 int noRename = 0) {
        auto* p = new XldlTaskParams;  // 26 KB: not on the stack
        // Zeroing the record first leaves every field that is not set below, and the padding after
        // each text, at zero.
        std::memset(p, 0, sizeof *p);
        SetField(p->url, 2084, url);
        SetField(p->fileName, 260, name);
        SetField(p->saveDir, 260, dir.empty() ? dir_ : dir);
        p->nReserved1 = 5;
        p->resume = resume;
        p->noAutoRename = noRename;
        DWORD handle = engine_.create(p);
        delete p;
        return handle;
    }

    // Queries once and records a failed query as a test failure. The record is preset to state 2,
    // one of the settled states, so a query that fails without writing the record ends RunToEnd's
    // wait at once instead of at its limit.
    XldlTaskInfo Query(DWORD handle) {
        XldlTaskInfo info;
        std::memset(&info, 0, sizeof info);
        info.state = 2;
        EXPECT_TRUE(engine_.query(handle, &info));
        return info;
    }

    // Starts the task (or starts a paused one again) and polls until it settles or the limit
    // passes; the last record read is returned either way, so callers check its state themselves.
    XldlTaskInfo RunToEnd(DWORD handle, std::chrono::milliseconds limit = 120s) {
        engine_.start(handle);
        XldlTaskInfo info{};
        EXPECT_TRUE(WaitFor([&] { return Settled((info = Query(handle)).state); }, limit));
        return info;
    }

    Engine engine_;
    fileserver::FileServer server_;
    std::string dir_;
};

// Handles that were never issued, including 0 and all ones, must give FALSE from every handle
// call. A null record is refused both by create (handle 0) and by query on a real handle.
TEST_F(XldlDll, BadHandlesAreRefusedNotFollowed) {
    XldlTaskInfo info;
    for (DWORD bad : {0ul, 1ul, 0xDEADBEEFul, 0xFFFFFFFFul}) {
        EXPECT_FALSE(engine_.query(bad, &info));
        EXPECT_FALSE(engine_.start(bad));
        EXPECT_FALSE(engine_.stop(bad));
        EXPECT_FALSE(engine_.remove(bad));
    }
    EXPECT_EQ(engine_.create(nullptr), 0u);
    DWORD real = Create(server_.UrlFor(1, 10, "a"), "a.bin");
    EXPECT_FALSE(engine_.query(real, nullptr));
    // the Thunder-specific entry points exist and report that they create nothing
    using ThunderFn = DWORD(WINAPI*)(const wchar_t*, const wchar_t*, const wchar_t*, const void*, const wchar_t*);
    using BtFn = DWORD(WINAPI*)(const wchar_t*);
    // These two entry points are also looked up by their plain names; called with empty arguments,
    // each must return handle 0.
    auto thunder = Proc<ThunderFn>(engine_.Module(), "XL_CreateTaskByThunder");
    auto bt = Proc<BtFn>(engine_.Module(), "XL_CreateBTTaskByThunder");
    ASSERT_TRUE(thunder && bt);
    EXPECT_EQ(thunder(L"", L"", L"", "", L""), 0u);
    EXPECT_EQ(bt(L""), 0u);
}

// Skipped when the fixture is not running. Covers files from empty to large, each checked against
// the fixture's recorded SHA-256 and deleted before the next one.
TEST_F(XldlDll, NginxFilesOfEverySizeArriveWithTheRightHash) {
    std::string base = xldltest::NginxBase();
    if (base.empty()) GTEST_SKIP() << "nginx fixture not running";
    for (const char* name : {"empty.bin", "one.bin", "small.bin", "big.bin"}) {
        DWORD h = Create(base + "/f/" + name, name);
        auto started = std::chrono::steady_clock::now();
        XldlTaskInfo info = RunToEnd(h, 300s);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_EQ(info.state, 4) << name << " failure " << info.failureCode;
        EXPECT_EQ(FromField(info.fileName, 260), name);
        EXPECT_EQ(info.downloaded, info.totalSize);
        EXPECT_FLOAT_EQ(info.fraction, 1.0f);
        EXPECT_EQ(info.originBytes, info.downloaded);  // no peers: all of it from the address
        std::string local = dir_ + name;
        EXPECT_EQ(xldltest::Sha256File(local), xldltest::NginxSha(name)) << name;
        // Printed only for information; nothing asserts on the timing.
        std::printf("  %s: %lld bytes in %.2f s\n", name, static_cast<long long>(info.totalSize), seconds);
        DeleteFileA(local.c_str());
    }
}

TEST_F(XldlDll, ReportsConnectingThenDownloadingWithSpeedAndSources) {
    // 12 MiB paced by the file server at 1048576 bytes per second, slow enough that the task is
    // still downloading while it is polled.
    DWORD h = Create(server_.UrlFor(3, 12 << 20, "s.bin", "rate=1048576"), "speed.bin");
    engine_.start(h);
    XldlTaskInfo first = Query(h);  // the call returned at once: still connecting, or already under way
    EXPECT_TRUE(first.state == 5 || first.state == 3) << first.state;
    XldlTaskInfo info{};
    // Waits for a running transfer with nonzero speed and at least one source in use, so the
    // figures checked below come from live downloading.
    ASSERT_TRUE(WaitFor([&] { return (info = Query(h)).state == 3 && info.speed > 0 && info.sourcesInUse > 0; }, 30s));
    EXPECT_EQ(info.sourcesKnown, 8);
    EXPECT_LE(info.sourcesInUse, info.sourcesKnown);
    EXPECT_EQ(info.totalSize, 12 << 20);
    EXPECT_GT(info.speed, 2 * 1048576);       // several paced connections at once
    // The upper bound is what sixteen paced connections together could deliver.
    EXPECT_LT(info.speed, 16 * 1048576);
    engine_.stop(h);
    engine_.remove(h);
}

TEST_F(XldlDll, PauseThenContinueFinishes) {
    // 6 MiB at 2 MiB/s: paused once more than 1 MiB has arrived, then continued by RunToEnd, which
    // starts the same handle again.
    const uint64_t size = 6 << 20;
    DWORD h = Create(server_.UrlFor(4, size, "p.bin", "rate=2097152"), "paused.bin");
    engine_.start(h);
    ASSERT_TRUE(WaitFor([&] { return Query(h).downloaded > (1 << 20); }, 30s));
    engine_.stop(h);
    EXPECT_EQ(Query(h).state, 2);
    XldlTaskInfo info = RunToEnd(h, 60s);
    ASSERT_EQ(info.state, 4) << info.failureCode;
    EXPECT_EQ(xldltest::Sha256File(dir_ + "paused.bin"), xldltest::Sha256Generated(4, size));
    // Continuing must refetch little: the body bytes sent over the whole test stay within the size
    // plus a tenth, 6291456 + 629145 bytes.
    EXPECT_LE(server_.BodyBytesSent(), size + size / 10);
}

TEST_F(XldlDll, CancelRemovesThePartialFileAndReportsCancelled) {
    std::string url = server_.UrlFor(5, 8 << 20, "c.bin", "rate=1048576");
    DWORD h = Create(url, "cancel.bin");
    engine_.start(h);
    ASSERT_TRUE(WaitFor([&] { return Query(h).downloaded > 0; }, 30s));
    engine_.stop(h);
    engine_.remove(h);
    EXPECT_EQ(Query(h).state, 1);  // the application's poll sees "cancelled" and stops following
    // PartialPath gives where the unfinished data lives. The partial file and its ".progress"
    // record are awaited because they may be removed after the call returns, while the final name
    // must never appear.
    std::string partial = xldltest::PartialPath(dir_, url, "cancel.bin");
    EXPECT_TRUE(WaitFor([&] { return GetFileAttributesA(partial.c_str()) == INVALID_FILE_ATTRIBUTES; }, 30s));
    EXPECT_TRUE(WaitFor([&] { return GetFileAttributesA((partial + ".progress").c_str()) == INVALID_FILE_ATTRIBUTES; }, 30s));
    EXPECT_EQ(GetFileAttributesA((dir_ + "cancel.bin").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(XldlDll, TaskRecreatedAfterTheEngineWasReloadedResumes) {
    // 16 MiB at 1 MiB/s, stopped after more than 6 MiB, so a large part of the file is still to
    // come after the reload.
    const uint64_t size = 16 << 20;
    std::string url = server_.UrlFor(6, size, "r.bin", "rate=1048576");
    DWORD h = Create(url, "reload.bin");
    engine_.start(h);
    ASSERT_TRUE(WaitFor([&] { return Query(h).downloaded > (6 << 20); }, 60s));
    engine_.stop(h);
    uint64_t had = static_cast<uint64_t>(Query(h).downloaded);
    // the application is restarted: the engine is unloaded (once its task threads let go) and loaded anew
    engine_.Unload();
    // A LoadLibrary while the module is still mapped would only raise its reference count, so the
    // test waits until the module is gone and the next Load really starts afresh.
    ASSERT_TRUE(WaitFor([] { return GetModuleHandleW(L"xldl.dll") == nullptr; }, 30s));
    engine_.Load();
    ASSERT_TRUE(engine_.Loaded());
    XldlTaskInfo stale;
    EXPECT_FALSE(engine_.query(h, &stale)) << "a handle of the earlier load means nothing now";
    uint64_t sentBefore = server_.BodyBytesSent();
    // The new task gets the same address and name as before the reload, and the bound below holds
    // only if it continues from what was already saved.
    DWORD again = Create(url, "reload.bin");
    XldlTaskInfo info = RunToEnd(again, 60s);
    ASSERT_EQ(info.state, 4) << info.failureCode;
    EXPECT_EQ(xldltest::Sha256File(dir_ + "reload.bin"), xldltest::Sha256Generated(6, size));
    uint64_t refetched = server_.BodyBytesSent() - sentBefore;
    // Example: with had = 7 MiB, at most 16 − 7 + 2 = 11 MiB may be sent again after the reload.
    EXPECT_LE(refetched, size - had + (2 << 20)) << "at most about a second of work may be lost";
}

TEST_F(XldlDll, DroppingServerAndServerWithoutRangeStillGiveTheRightFile) {
    struct Case {
        const char* options;
        uint64_t size;
    };
    // Both cases save as faulty.bin, so each case deletes the file before the next one, which then
    // checks its own result.
    for (const Case& c : {Case{"drop=3145728", 24 << 20}, Case{"norange=1", 8 << 20}}) {
        DWORD h = Create(server_.UrlFor(7, c.size, "x.bin", c.options), "faulty.bin");
        XldlTaskInfo info = RunToEnd(h, 120s);
        ASSERT_EQ(info.state, 4) << c.options << " failure " << info.failureCode;
        EXPECT_EQ(xldltest::Sha256File(dir_ + "faulty.bin"), xldltest::Sha256Generated(7, c.size)) << c.options;
        DeleteFileA((dir_ + "faulty.bin").c_str());
    }
}

TEST_F(XldlDll, NotFoundAndFullDiskFailWithDistinctCodes) {
    XldlTaskInfo missing = RunToEnd(Create(server_.UrlFor(8, 100, "m.bin", "status=404"), "missing.bin"), 30s);
    EXPECT_EQ(missing.state, 7);
    EXPECT_EQ(missing.failureCode, 1404);
    std::string tiny = xldltest::TinyDiskDir();
    if (tiny.empty()) GTEST_SKIP() << "no tiny filesystem mounted by the fixture";
    // The tiny filesystem's Unix path becomes the path Wine's file functions take, plus the
    // trailing backslash that a save directory needs.
    std::string tinyDir = xldltest::PlatformPath(tiny) + "\\";
    // 64 MiB cannot fit on the tiny filesystem, so this fails in writing, and its failure code
    // must differ from the HTTP one above.
    XldlTaskInfo full = RunToEnd(Create(server_.UrlFor(9, 64 << 20, "f.bin"), "full.bin", tinyDir), 60s);
    EXPECT_EQ(full.state, 7);
    EXPECT_EQ(full.failureCode, 10);
    EXPECT_NE(full.failureCode, missing.failureCode);
}

TEST_F(XldlDll, NameWithParentReferencesLandsInsideTheSaveDirectory) {
    // Each backslash in the given name comes back as an underscore, so "..\..\evil.exe" is saved
    // as ".._.._evil.exe" inside dir_, and nothing exists at the path the raw name would reach.
    XldlTaskInfo info = RunToEnd(Create(server_.UrlFor(10, 4096, "e.bin"), "..\\..\\evil.exe"), 30s);
    ASSERT_EQ(info.state, 4) << info.failureCode;
    EXPECT_EQ(FromField(info.fileName, 260), ".._.._evil.exe");
    EXPECT_NE(GetFileAttributesA((dir_ + ".._.._evil.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA((dir_ + "..\\..\\evil.exe").c_str()), INVALID_FILE_ATTRIBUTES);
}

// https through the engine as the application uses it, against nginx with the fixture's certificates.
TEST_F(XldlDll, HttpsFilesAndRedirectsToHttpsArriveWithTheRightHash) {
    std::string https = xldltest::NginxHttps(), http = xldltest::NginxBase();
    if (https.empty()) GTEST_SKIP() << "nginx fixture not running";
    struct Case {
        std::string url;
        const char* file;
    };
    // One file fetched over https directly, and one http address under /to-https/ that ends on
    // https; both are compared with nginx's recorded hash.
    for (const Case& c : {Case{https + "/f/r64.bin", "r64.bin"}, Case{http + "/to-https/small.bin", "small.bin"}}) {
        XldlTaskInfo info = RunToEnd(Create(c.url, c.file), 300s);
        ASSERT_EQ(info.state, 4) << c.url << " failure " << info.failureCode;
        EXPECT_EQ(info.downloaded, info.totalSize);
        EXPECT_EQ(xldltest::Sha256File(dir_ + c.file), xldltest::NginxSha(c.file)) << c.url;
        DeleteFileA((dir_ + c.file).c_str());
    }
}

TEST_F(XldlDll, PauseAndContinueOverHttps) {
    std::string https = xldltest::NginxHttps();
    if (https.empty()) GTEST_SKIP() << "nginx fixture not running";
    // The mark makes the request line unique to this run, so NginxBodyBytes counts only this run's
    // requests in nginx's access log.
    std::string mark = "pause-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    DWORD h = Create(https + "/t/r64.bin?" + mark, "paused-https.bin");  // 2 MiB/s per connection
    engine_.start(h);
    ASSERT_TRUE(WaitFor([&] { return Query(h).downloaded > (16 << 20); }, 60s)) << Query(h).failureCode;
    engine_.stop(h);
    EXPECT_EQ(Query(h).state, 2);
    XldlTaskInfo info = RunToEnd(h, 120s);
    ASSERT_EQ(info.state, 4) << info.failureCode;
    EXPECT_EQ(xldltest::Sha256File(dir_ + "paused-https.bin"), xldltest::NginxSha("r64.bin"));
    const uint64_t size = 64 << 20;
    EXPECT_TRUE(WaitFor([&] { return xldltest::NginxBodyBytes(mark) >= size; }, 10s));  // nginx logs as requests end
    // Example: 64 MiB plus a twentieth allows 67108864 + 3355443 body bytes for all requests
    // together.
    EXPECT_LE(xldltest::NginxBodyBytes(mark), size + size / 20) << "fetched again what it had";
}

// A certificate from an authority nobody trusts, an expired one and one for another host: each refused at
// once with its own failure code, and nothing from such a server lands on the disk.
TEST_F(XldlDll, UntrustedCertificatesAreRefusedAtOnce) {
    if (xldltest::NginxHttps().empty()) GTEST_SKIP() << "nginx fixture not running";
    for (const char* which : {"unknown", "expired", "wronghost"}) {
        // Each refusal has only 15 s to settle. Afterwards neither the file nor any partial file
        // or record may be in the directory.
        XldlTaskInfo info = RunToEnd(Create(xldltest::NginxHttps(which) + "/f/small.bin", "refused.bin"), 15s);
        EXPECT_EQ(info.state, 7) << which;
        EXPECT_EQ(info.failureCode, xldl::kFailCertificate) << which;
        EXPECT_FALSE(xldl::FailureText(info.failureCode).empty());
        EXPECT_EQ(GetFileAttributesA((dir_ + "refused.bin").c_str()), INVALID_FILE_ATTRIBUTES) << which;
        EXPECT_TRUE(xldltest::Leftovers(dir_).empty()) << which;
    }
}

}  // namespace
