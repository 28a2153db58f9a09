// Where quillet-cli fetch puts each entry of a share, and the aria2 list resolve --aria2 writes: every name
// made safe on its own, every entry inside the target folder under its parent, no two entries on one path.
#include "tools/cli/FetchPlan.h"

#include <gtest/gtest.h>

#include "base/TextCodec.h"

namespace {

ShareFileRecord Entry(const char* path, const char* name, bool dir, const char* size = "1", const char* dlink = "") {
    ShareFileRecord r{.server_filename = Utf8ToText(name), .size = std::string(size), .isdir = std::string(dir ? "1" : "0"),
                      .path = Utf8ToText(path), .dlink = std::string(dlink)};
    return r;
}

std::vector<std::string> LocalPaths(const FetchPlan& plan) {
    std::vector<std::string> out;
    for (const FetchFile& f : plan.files) out.push_back(f.LocalPath());
    return out;
}

TEST(FetchPlanTest, EveryEntryLandsUnderItsParentWithASafeUniqueName) {
    // Top-level entries come first (their parent is the sharer's own folder), then each folder's listing.
    const std::vector<ShareFileRecord> records = {
        Entry("/我的/分享/资料 🌊", "资料 🌊", true),
        Entry("/我的/分享/顶层.txt", "顶层.txt", false, "12"),
        Entry("/我的/分享/..", "..", true),
        Entry("/我的/分享/资料 🌊/한글", "한글", true),
        Entry("/我的/分享/资料 🌊/Read.me", "Read.me", false),
        Entry("/我的/分享/资料 🌊/READ.ME", "READ.ME", false),     // the same file on Windows
        Entry("/我的/分享/资料 🌊/a:b?.txt", "a:b?.txt", false),
        Entry("/我的/分享/资料 🌊/a_b_.txt", "a_b_.txt", false),   // what the one above is made into
        Entry("/我的/分享/资料 🌊/x.bin", "x.bin", false),
        Entry("/我的/分享/资料 🌊/x.bin.part", "x.bin.part", false),  // the engine's partial name of x.bin
        Entry("/我的/分享/资料 🌊/한글/CON", "CON", true),
        Entry("/我的/分享/资料 🌊/한글/CON/..\\..\\evil.exe", "..\\..\\evil.exe", false),
        Entry("/我的/分享/../../etc/passwd", "passwd", false, "x"),  // a parent nobody listed: the top
        Entry("/我的/分享/../download", "download", false),  // inside the folder ".." became
    };
    FetchPlan plan = PlanFetch(records);
    EXPECT_EQ(plan.dirs, (std::vector<std::string>{"资料 🌊", "download", "资料 🌊/한글", "资料 🌊/한글/_CON"}));
    EXPECT_EQ(LocalPaths(plan), (std::vector<std::string>{
                                    "顶层.txt", "资料 🌊/Read.me", "资料 🌊/READ(1).ME", "资料 🌊/a_b_.txt",
                                    "资料 🌊/a_b_(1).txt", "资料 🌊/x.bin", "资料 🌊/x.bin(1).part",
                                    "资料 🌊/한글/_CON/.._.._evil.exe", "passwd", "download/download"}));
    EXPECT_EQ(plan.files[0].size, 12u);
    EXPECT_EQ(plan.files[0].sharePath, "/我的/分享/顶层.txt");
    EXPECT_FALSE(plan.files[8].size);  // "x" is no size
}

TEST(FetchPlanTest, Aria2ListCarriesUsableAddressesOnly) {
    const std::vector<ShareFileRecord> records = {
        Entry("/d", "d", true),
        Entry("/d/照片.jpg", "照片.jpg", false, "5", "http://127.0.0.1:9/gen/1/5/x?a=1&b=2"),
        Entry("/d/none.txt", "none.txt", false, "5", ""),
        Entry("/d/evil.txt", "evil.txt", false, "5", "http://h/x\n  dir=/etc"),  // would add an option line
        Entry("/d/ftp.txt", "ftp.txt", false, "5", "ftp://h/x"),
        Entry("/top.bin", "top.bin", false, "5", "HTTPS://h/t"),
    };
    EXPECT_EQ(Aria2InputFile(PlanFetch(records)),
              "http://127.0.0.1:9/gen/1/5/x?a=1&b=2\n  out=d/照片.jpg\nHTTPS://h/t\n  out=top.bin\n");
}

}  // namespace
