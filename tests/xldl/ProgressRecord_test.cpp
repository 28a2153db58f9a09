/*
 * Checks that SerializeProgress and ParseProgress round-trip a record with awkward text and values
 * above 32 bits. ParseProgress must refuse text that is empty, truncated, edited without a new
 * checksum, internally inconsistent or in another format.
 */
#include "engine/xldl/ProgressRecord.h"

#include <gtest/gtest.h>

using xldl::ParseProgress;
using xldl::ProgressRecord;
using xldl::SerializeProgress;

namespace {

ProgressRecord Sample() {
    ProgressRecord r;
    // A CR LF in the URL and a newline and non-ASCII bytes in the name must survive the round trip
    // without splitting the record's lines.
    r.url = "http://127.0.0.1:8080/d/file?sign=a%2Fb&x=\r\nInjected: 1";
    r.name = "中文 名\n.bin";
    // 5 × 4294967296 + 17 = 21474836497, a size that does not fit in 32 bits.
    r.size = (uint64_t(5) << 32) + 17;  // beyond 4 GiB
    r.etag = "\"abc-123\"";
    r.lastModified = "Sat, 12 Dec 2026 14:00:00 GMT";
    r.done.Add(0, 1 << 20);
    // The second range starts at 3 << 32 = 12884901888, so range offsets above 32 bits are
    // exercised as well.
    r.done.Add(uint64_t(3) << 32, (uint64_t(3) << 32) + 4096);
    return r;
}

}  // namespace

TEST(ProgressRecord, RoundTripsEveryField) {
    ProgressRecord in = Sample(), out;
    ASSERT_TRUE(ParseProgress(SerializeProgress(in), &out));
    EXPECT_EQ(out.url, in.url);
    EXPECT_EQ(out.name, in.name);
    EXPECT_EQ(out.size, in.size);
    EXPECT_EQ(out.etag, in.etag);
    EXPECT_EQ(out.lastModified, in.lastModified);
    EXPECT_EQ(out.done, in.done);
}

TEST(ProgressRecord, DamagedOrInconsistentRecordsAreRefused) {
    const std::string good = SerializeProgress(Sample());
    ProgressRecord beyond = Sample();
    beyond.done.Add(beyond.size - 10, beyond.size + 10);  // claims bytes past the end of the file
    std::string edited = good;
    // XOR with 1 swaps a digit for its neighbour ('2' and '3', for instance), so the text still
    // looks well formed.
    edited[edited.find("size ") + 5] ^= 1;  // a different size, checksum left as it was
    const std::string cases[] = {
        "",
        good.substr(0, good.size() / 2),       // cut short by a crash
        good.substr(0, good.size() - 2),       // checksum line torn
        edited,
        SerializeProgress(beyond),
        "quillet-xldl-progress 9\nurl x\n",    // another format
    };
    // Every case must make ParseProgress return false.
    for (const std::string& text : cases) {
        ProgressRecord out;
        EXPECT_FALSE(ParseProgress(text, &out)) << text.substr(0, 60);
    }
}
