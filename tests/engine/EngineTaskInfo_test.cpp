/*
 * Checks EngineTaskInfo, which lays out a 1429-byte task-information record through RecordBuilder
 * and reads or writes its fields in place. The tests compare every member's name, offset and size,
 * then check that a fresh record is all zero except the state, which is 2. They also check that
 * each getter reads its own bytes as the engine would write them, and that each setter touches
 * only its own bytes. Without a record, reads give zero or empty and writes fail. The two Thunder
 * calls hand the engine UTF-16 copies of their texts but pass the fourth argument's bytes
 * unchanged.
 */
#include "engine/EngineTaskInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Converts a UTF-8 literal into the program's text encoding.
std::string T(const char8_t* utf8) { return Utf8ToText(reinterpret_cast<const char*>(utf8)); }

struct Field { std::string name; int32_t offset, size; };

// Fields are packed with no alignment padding: the 1-byte field at 1164 is followed at once by
// fHashPercent at 1165 and the next field at 1169, and reserved ends at 1173 + 256 = 1429.
std::vector<Field> InfoFields() {
    return {
        {T(u8"任务状态"), 0, 4},          {T(u8"失败代码"), 4, 4},
        {T(u8"文件名"), 8, 520},          {"szReserved0", 528, 520},
        {T(u8"文件总大小"), 1048, 8},     {T(u8"已下载进度"), 1056, 8},
        {T(u8"下载进度"), 1064, 4},       {"nReserved0", 1068, 4},
        {T(u8"总资源数"), 1072, 4},       {T(u8"可用资源数"), 1076, 4},
        {"nReserved1", 1080, 4},          {"nReserved2", 1084, 4},
        {"nReserved3", 1088, 4},          {"nReserved4", 1092, 4},
        {"nReserved5", 1096, 8},          {T(u8"P2P贡献字节数"), 1104, 8},
        {"nReserved6", 1112, 8},          {T(u8"原始资源共享字节数"), 1120, 8},
        {T(u8"镜像资源共享字节数"), 1128, 8}, {"nReserved7", 1136, 8},
        {"nReserved8", 1144, 8},          {T(u8"当前进度"), 1152, 4},
        {T(u8"当前进度P2S"), 1156, 4},    {T(u8"当前进度P2P"), 1160, 4},
        {T(u8"原始资源是否有效"), 1164, 1}, {"fHashPercent", 1165, 4},
        {T(u8"是否正在创建文件"), 1169, 4}, {"reserved", 1173, 256},
    };
}

TEST(EngineTaskInfo, EveryFieldAtItsOffset) {
    EngineTaskInfo info;
    const uint8_t* record = info.BuildRecord();
    ASSERT_NE(record, nullptr);
    const auto fields = InfoFields();
    ASSERT_EQ(info.Builder().Members().size(), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const RecordBuilder::Member& m = info.Builder().Members()[i];
        EXPECT_EQ(m.name, fields[i].name) << i;
        EXPECT_EQ(m.offset, fields[i].offset) << fields[i].name;
        EXPECT_EQ(m.size, fields[i].size) << fields[i].name;
    }
    EXPECT_EQ(info.Builder().UsedSize(), 1429);
    std::string expected(1429, '\0');
    // Only byte 0, the state, is non-zero in a fresh record.
    expected[0] = 2;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), 1429), expected);
    EXPECT_EQ(info.TaskState(), 2);
}

// The engine writes the record in place; each property must read its own bytes.
TEST(EngineTaskInfo, PropertiesReadWhatTheEngineWrote) {
    EngineTaskInfo info;
    uint8_t* record = info.BuildRecord();
    ASSERT_NE(record, nullptr);
    // Copies the value's raw little-endian bytes to any offset, whether aligned or not.
    const auto put = [&](int offset, auto value) { std::memcpy(record + offset, &value, sizeof value); };
    put(0, int32_t(4));
    put(4, int32_t(-7));
    put(1048, int64_t(0x123456789AB));
    put(1056, int64_t(5000000000));
    put(1064, 0.25f);
    put(1072, int32_t(9));
    put(1076, int32_t(3));
    put(1104, int64_t(11));
    put(1120, int64_t(4999999999));
    put(1128, int64_t(13));
    put(1152, int32_t(1048576));
    put(1156, int32_t(21));
    put(1160, int32_t(22));
    put(1164, uint8_t(1));
    put(1165, 0.75f);  // fHashPercent sits between two fields we read
    put(1169, int32_t(1));
    const char16_t name[] = u"报告.pdf";
    // sizeof includes the terminator, so the name is copied with its closing zero unit.
    std::memcpy(record + 8, name, sizeof name);

    EXPECT_EQ(info.TaskState(), 4);
    EXPECT_EQ(info.FailureCode(), -7);
    // The UTF-16 name is converted back into the program's text encoding.
    EXPECT_EQ(info.FileName(), T(u8"报告.pdf"));
    EXPECT_EQ(info.TotalSize(), 0x123456789AB);
    EXPECT_EQ(info.DownloadedSize(), 5000000000);
    EXPECT_EQ(info.Progress(), 0.25f);
    EXPECT_EQ(info.SourceCount(), 9);
    EXPECT_EQ(info.UsableSourceCount(), 3);
    EXPECT_EQ(info.PeerBytes(), 11);
    EXPECT_EQ(info.OwnAddressBytes(), 4999999999);
    EXPECT_EQ(info.MirrorBytes(), 13);
    EXPECT_EQ(info.Speed(), 1048576);
    EXPECT_EQ(info.MirrorSpeed(), 21);
    EXPECT_EQ(info.PeerSpeed(), 22);
    EXPECT_TRUE(info.OwnAddressUsable());
    EXPECT_EQ(info.CreatingFile(), 1);
}

TEST(EngineTaskInfo, PropertyWritesLandOnTheirBytes) {
    EngineTaskInfo info;
    uint8_t* record = info.BuildRecord();
    ASSERT_NE(record, nullptr);
    // Setters on numbers answer 1 when the record exists.
    EXPECT_EQ(info.TaskState(3), 1);
    EXPECT_EQ(info.TotalSize(-2), 1);
    EXPECT_EQ(info.Progress(1.0f), 1.0f);
    EXPECT_TRUE(info.OwnAddressUsable(true));
    // 0x01020304 is stored little-endian, so its bytes read 04 03 02 01 at 1169.
    EXPECT_EQ(info.CreatingFile(0x01020304), 1);
    // The text setter answers "1" as text rather than a number.
    EXPECT_EQ(info.FileName("ab"), "1");
    const auto at = [&](int offset, int count) { return std::string(reinterpret_cast<char*>(record) + offset, size_t(count)); };
    EXPECT_EQ(at(0, 4), std::string("\x03\0\0\0", 4));
    // −2 as an 8-byte two's-complement little-endian value is FE followed by seven FF bytes.
    EXPECT_EQ(at(1048, 8), std::string(8, '\xFF').replace(0, 1, "\xFE"));
    // 1.0f is the IEEE single 0x3F800000, stored low byte first.
    EXPECT_EQ(at(1064, 4), std::string("\0\0\x80\x3F", 4));
    EXPECT_EQ(at(1164, 6), std::string("\x01\0\0\0\0\x04", 6)) << "one byte only; fHashPercent untouched";
    EXPECT_EQ(at(1169, 4), "\x04\x03\x02\x01");
    // "ab" is written as UTF-16LE units followed by a zero terminator.
    EXPECT_EQ(at(8, 6), std::string("a\0b\0\0\0", 6));
    EXPECT_EQ(info.TotalSize(), -2);
}

TEST(EngineTaskInfo, WithoutARecordEverythingReadsZero) {
    EngineTaskInfo info;
    EXPECT_EQ(info.RecordAddress(), nullptr);
    EXPECT_EQ(info.TaskState(), 0);
    EXPECT_EQ(info.TotalSize(), 0);
    EXPECT_EQ(info.Progress(), 0.0f);
    EXPECT_EQ(info.FileName(), "");
    EXPECT_FALSE(info.OwnAddressUsable());
    // Without a record, setters answer 0, or "0" for text.
    EXPECT_EQ(info.TaskState(2), 0);
    EXPECT_EQ(info.FileName("x"), "0");
}

// Records what the Thunder calls receive. The texts are read back as zero-terminated UTF-16, and
// the fourth argument is kept as a zero-terminated byte string. The answers 41 and 42 show that
// the call got through.
class FakeEngine : public EngineApi {
public:
    int32_t Init() override { return 0; }
    EngineTask CreateTask(const void*) override { return 0; }
    int32_t StartTask(EngineTask) override { return 0; }
    int32_t QueryTaskInfoEx(EngineTask, void*) override { return 0; }
    int32_t StopTask(EngineTask) override { return 0; }
    int32_t DeleteTask(EngineTask) override { return 0; }
    int32_t CreateTaskByThunder(const void* t1, const void* t2, const void* t3, const void* b4, const void* t5) override {
        texts = {Read(t1), Read(t2), Read(t3), Read(t5)};
        bytes4 = static_cast<const char*>(b4);
        return 41;
    }
    int32_t CreateBtTaskByThunder(const void* t) override {
        texts = {Read(t)};
        return 42;
    }
    static std::u16string Read(const void* p) { return static_cast<const char16_t*>(p); }

    std::vector<std::u16string> texts;
    std::string bytes4;
};

TEST(EngineTaskInfo, ThunderCallsPassUtf16TextsAndRawBytes) {
    FakeEngine engine;
    EngineTaskInfo info(&engine);
    // The emoji is outside the basic plane and must arrive as its surrogate pair.
    EXPECT_EQ(info.CreateTaskByThunder(T(u8"http://a/文件"), "name", "ref", "\xC4\xE3", T(u8"\U0001F600")), 41);
    EXPECT_EQ(engine.texts, (std::vector<std::u16string>{u"http://a/文件", u"name", u"ref", u"\U0001F600"}));
    EXPECT_EQ(engine.bytes4, "\xC4\xE3") << "passed as it is, not converted";
    // The two-argument form passes empty texts for the ones left out.
    EXPECT_EQ(info.CreateTaskByThunder("u", "n"), 41);
    EXPECT_EQ(engine.texts, (std::vector<std::u16string>{u"u", u"n", u"", u""}));
    EXPECT_EQ(engine.bytes4, "");
    EXPECT_EQ(info.CreateBtTaskByThunder(T(u8"种子.torrent")), 42);
    EXPECT_EQ(engine.texts, (std::vector<std::u16string>{u"种子.torrent"}));

    EngineTaskInfo detached;
    // Without an engine, both calls answer 0.
    EXPECT_EQ(detached.CreateTaskByThunder("u", "n"), 0);
    EXPECT_EQ(detached.CreateBtTaskByThunder("x"), 0);
    // An empty text still yields a two-byte terminator.
    EXPECT_EQ(info.TextToWide(""), std::string(2, '\0'));
    // "a中" becomes 61 00, then 2D 4E for U+4E2D, then a 00 00 terminator.
    EXPECT_EQ(info.TextToWide(T(u8"a中")), std::string("a\0\x2D\x4E\0\0", 6));
}

}  // namespace
