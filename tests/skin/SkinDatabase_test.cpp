/*
 * Covers the skin container's byte format and SkinDatabase's editing calls: a magic text, entry
 * count N, comment length L and comment, then N records of length R, a NUL-terminated name, two
 * signed values A and B, data length D and the data, with every integer 32-bit little-endian.
 * Expected bytes are built by hand with Le32, Record and Container and compared with ToBytes, then
 * sent back through LoadBytes and through files. Every refused load or edit must leave the earlier
 * contents intact. Selectors pick an entry by a valid 1-based position, otherwise by the first
 * entry matching all criteria the call takes into account.
 */
#include "skin/SkinDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace std::string_literals;

// The value's two's-complement bits are written low byte first, so -1 becomes four 0xFF bytes.
ByteSet Le32(int32_t v) {
    ByteSet out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    return out;
}

// A record written out by hand, with R computed from the fields unless given.
ByteSet Record(std::string_view name, int32_t a, int32_t b, std::string_view data, int32_t r = -1) {
    // R counts everything after itself: the name, its NUL, the three 4-byte integers and the data.
    // For "ab" with "xyz" that is 2 + 1 + 12 + 3 = 18. Passing r lets a case write a wrong R.
    if (r < 0) r = static_cast<int32_t>(name.size() + 1 + 12 + data.size());
    return Le32(r) + std::string(name) + '\0' + Le32(a) + Le32(b) + Le32(static_cast<int32_t>(data.size())) +
           std::string(data);
}

// N and L are written as given rather than computed, so cases can build counts that disagree with
// the bytes.
ByteSet Container(int32_t n, std::string_view comment, std::string_view records) {
    return "QeSkinDataBase V2"s + Le32(n) + Le32(static_cast<int32_t>(comment.size())) + std::string(comment) +
           std::string(records);
}

// Two entries with the same name, Chinese names in our encoding, negative values, data with NUL bytes.
SkinDatabase Sample() {
    // The entries sit at positions 1 to 4 in insertion order. The two "dup" entries are 2 and 3,
    // and the selector tests rely on this.
    SkinDatabase db;
    EXPECT_TRUE(db.SetComment(Utf8ToText(u8"测试皮肤")));
    EXPECT_TRUE(db.Insert(Utf8ToText(u8"关闭_正常"), 0, 0, "\x89PNG\r\n\x1a\n\0\0"s));
    EXPECT_TRUE(db.Insert("dup", -5, 7, "first"));
    EXPECT_TRUE(db.Insert("dup", 3, -2147483647 - 1, ""));
    EXPECT_TRUE(db.Insert(Utf8ToText(u8"子菜单"), 2147483647, 1, std::string(300, '\xFF')));
    return db;
}

// A file in the temporary folder, by its path object and by its path in our text encoding; removed again.
struct TempFile {
    // The text form is the wide path converted on Windows and the UTF-8 path elsewhere, matching
    // what SaveFile and OpenFile take.
    explicit TempFile(std::u8string_view leaf) : path(std::filesystem::temp_directory_path() / leaf) {
#ifdef _WIN32
        text = TextFromWide(path.wstring());
#else
        text = Utf8ToText(path.string());
#endif
    }
    ~TempFile() {
        // Errors are ignored so that a file that was never created, or is already gone, does not
        // throw from the destructor.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::filesystem::path path;
    std::string text;
};

}  // namespace

TEST(SkinDatabase, EmptyContainerIsMagicAndTwoZeroes) {
    SkinDatabase db;
    // An empty database writes the magic, then N = 0 and L = 0 as eight zero bytes.
    EXPECT_EQ(db.ToBytes(), "QeSkinDataBase V2"s + std::string(8, '\0'));
    // Loading into a filled Sample checks that loading replaces the earlier entries and comment
    // rather than adding to them.
    SkinDatabase loaded = Sample();
    ASSERT_TRUE(loaded.LoadBytes(db.ToBytes()));
    EXPECT_EQ(loaded.Count(), 0);
    EXPECT_EQ(loaded.Comment(), "");
}

TEST(SkinDatabase, WritesTheFormatByteForByte) {
    SkinDatabase db;
    ASSERT_TRUE(db.SetComment("c"));
    ASSERT_TRUE(db.Insert("ab", 1, -1, "xyz"));
    EXPECT_EQ(db.ToBytes(), Container(1, "c", Record("ab", 1, -1, "xyz")));
    EXPECT_EQ(Record("ab", 1, -1, "xyz").substr(0, 4), Le32(2 + 1 + 12 + 3));
}

TEST(SkinDatabase, RoundTripKeepsEveryField) {
    const SkinDatabase db = Sample();
    SkinDatabase loaded;
    ASSERT_TRUE(loaded.LoadBytes(db.ToBytes()));
    EXPECT_EQ(loaded.Comment(), db.Comment());
    EXPECT_EQ(loaded.Entries(), db.Entries());
    // Writing the reloaded copy again must reproduce the same bytes.
    EXPECT_EQ(loaded.ToBytes(), db.ToBytes());
}

// Every malformed blob is refused and leaves what was loaded before untouched.
TEST(SkinDatabase, RefusesMalformedContainersAndKeepsItsEntries) {
    // Every refused case must leave db serializing to exactly these bytes.
    const ByteSet good = Sample().ToBytes();
    struct Case { const char* what; ByteSet blob; };
    std::vector<Case> cases = {
        {"empty", ""},
        {"16 bytes of magic", "QeSkinDataBase V"},
        {"magic only", "QeSkinDataBase V2"},
        {"N cut short", "QeSkinDataBase V2\x01\x00"s},
        {"L missing", "QeSkinDataBase V2"s + Le32(0)},
        {"negative N", Container(-1, "", "")},
        {"negative L", "QeSkinDataBase V2"s + Le32(0) + Le32(-1)},
        {"L beyond the end", "QeSkinDataBase V2"s + Le32(0) + Le32(5) + "abc"},
        {"N larger than the records", Container(2, "", Record("a", 0, 0, "d"))},
        {"huge N, no records", Container(0x7FFFFFFF, "", "")},
        {"R shorter than a minimal record", Container(1, "", Le32(12) + std::string(12, 'a'))},
        {"negative R", Container(1, "", Le32(-20) + Record("a", 0, 0, "d").substr(4))},
        {"name without NUL", Container(1, "", Le32(14) + std::string(14, 'n'))},
        {"R larger than the fields", Container(1, "", Record("a", 0, 0, "d", 16) + "xx")},
        {"R smaller than the fields", Container(1, "", Record("a", 0, 0, "dddd", 16))},
        {"D beyond R", Container(1, "", Le32(14) + "a\0"s + Le32(0) + Le32(0) + Le32(100))},
        {"negative D", Container(1, "", Le32(14) + "a\0"s + Le32(0) + Le32(0) + Le32(-1))},
        {"bytes after the last record", good + "x"},
        {"wrong version", "QeSkinDataBase V3"s + good.substr(17)},
    };
    // The magic is 17 bytes long, and XOR 0x20 changes one byte at a time, so every byte of it
    // must match.
    for (size_t i = 0; i < 17; ++i) {   // any single byte of the magic changed
        ByteSet blob = good;
        blob[i] = static_cast<char>(blob[i] ^ 0x20);
        cases.push_back({"magic byte changed", blob});
    }
    // Every proper prefix of a valid container, from empty to one byte short, must be refused.
    for (size_t cut = 0; cut < good.size(); ++cut) cases.push_back({"truncated", good.substr(0, cut)});

    SkinDatabase db = Sample();
    for (const Case& c : cases) {
        EXPECT_FALSE(db.LoadBytes(c.blob)) << c.what << " (" << c.blob.size() << " bytes)";
        // ASSERT stops at the first case that changes db, because every later case compares
        // against the same bytes.
        ASSERT_EQ(db.ToBytes(), good) << c.what;
    }
    // and the minimal valid forms of the same shapes are accepted
    EXPECT_TRUE(db.LoadBytes(Container(1, "", Record("", 0, 0, ""))));
    EXPECT_EQ(db.Count(), 1);
}

TEST(SkinDatabase, SelectorsPickByPositionThenCriteria) {
    const SkinDatabase db = Sample();
    // a valid position wins over criteria that would pick another entry
    SkinSelector s = SkinSelector::At(3);
    s.name = "nomatch";
    EXPECT_EQ(db.ValueA(s), 3);
    // criteria: first entry that meets every one
    SkinSelector dupB = SkinSelector::Named("dup");
    EXPECT_EQ(db.ValueA(dupB), -5);
    dupB.valueB = -2147483647 - 1;
    EXPECT_EQ(db.ValueA(dupB), 3);
    SkinSelector byData;
    // Position 99 is beyond the 4 entries, so the criteria decide, and the data "first" picks
    // entry 2.
    byData.position = 99;
    byData.data = "first";
    EXPECT_EQ(db.Name(byData), "dup");
    EXPECT_EQ(db.ValueB(byData), 7);
    // a getter ignores a criterion on its own field: ValueA looks at name only here
    SkinSelector own = SkinSelector::Named("dup");
    // ValueA ignores the valueA criterion, so the name alone picks entry 2 again.
    own.valueA = 3;
    EXPECT_EQ(db.ValueA(own), -5);
    // invalid position, no criteria: the first entry
    EXPECT_EQ(db.Name(SkinSelector::At(0)), Utf8ToText(u8"关闭_正常"));
    EXPECT_EQ(db.Name(SkinSelector::At(-7)), Utf8ToText(u8"关闭_正常"));
    // nothing matches
    SkinSelector absent = SkinSelector::Named("absent");
    absent.position = 99;
    // With no match, the values read -1 and the data is empty. FindData returns the first entry
    // with the name, or null.
    EXPECT_EQ(db.ValueA(absent), -1);
    EXPECT_EQ(db.ValueB(absent), -1);
    EXPECT_EQ(db.Data(absent), "");
    EXPECT_EQ(db.FindData("absent"), nullptr);
    EXPECT_EQ(*db.FindData("dup"), "first");
    EXPECT_EQ(SkinDatabase().Name(SkinSelector::At(1)), "");
}

TEST(SkinDatabase, SettersChangeTheSelectedEntryOnly) {
    SkinDatabase db = Sample();
    SkinSelector second = SkinSelector::Named("dup");
    second.valueA = 3;   // ignored by SetValueA, counts for the others
    // SetValueA ignores valueA and changes the first "dup" (position 2) to 11. SetValueB then
    // counts valueA = 3, which only entry 3 still has, so position 3 gets B = 12.
    EXPECT_TRUE(db.SetValueA(second, 11));
    EXPECT_EQ(db.ValueA(SkinSelector::At(2)), 11);
    EXPECT_TRUE(db.SetValueB(second, 12));
    EXPECT_EQ(db.ValueB(SkinSelector::At(3)), 12);
    EXPECT_TRUE(db.SetData(SkinSelector::At(3), "new"));
    EXPECT_EQ(db.Data(SkinSelector::At(3)), "new");
    EXPECT_TRUE(db.SetName(SkinSelector::At(4), "renamed"));
    EXPECT_EQ(db.Name(SkinSelector::At(4)), "renamed");
    // a name with a NUL byte would break the container: refused
    EXPECT_FALSE(db.SetName(SkinSelector::At(1), "a\0b"s));
    EXPECT_FALSE(db.Insert("a\0b"s, 0, 0, ""));
    const std::vector<SkinDatabaseEntry> bad = {{"x\0"s, 0, 0, ""}};
    EXPECT_FALSE(db.SetAll("", &bad));
    SkinSelector none = SkinSelector::Named("absent");
    none.position = 50;
    // With no matching entry, the setters return false and change nothing.
    EXPECT_FALSE(db.SetValueA(none, 1));
    EXPECT_FALSE(db.SetData(none, ""));
    SkinDatabase reloaded;
    // After the mix of accepted and refused edits, the database must still serialize and reload to
    // the same entries.
    ASSERT_TRUE(reloaded.LoadBytes(db.ToBytes()));
    EXPECT_EQ(reloaded.Entries(), db.Entries());
}

TEST(SkinDatabase, InsertPositionsAndDelete) {
    SkinDatabase db;
    EXPECT_TRUE(db.Insert("b", 0, 0, ""));
    // Insert positions are 1-based: 1 goes before "b", count + 1 appends, and 0, negative values
    // or count + 2 are refused.
    EXPECT_TRUE(db.Insert("a", 0, 0, "", 1));
    EXPECT_TRUE(db.Insert("c", 0, 0, "", 3));    // count + 1 appends
    EXPECT_FALSE(db.Insert("x", 0, 0, "", 5));   // count + 2: nothing
    EXPECT_FALSE(db.Insert("x", 0, 0, "", 0));
    EXPECT_FALSE(db.Insert("x", 0, 0, "", -1));
    ASSERT_EQ(db.Count(), 3);
    EXPECT_EQ(db.Name(SkinSelector::At(1)) + db.Name(SkinSelector::At(2)) + db.Name(SkinSelector::At(3)), "abc");

    SkinSelector s = SkinSelector::At(2);
    s.name = "c";                                 // ignored: the position is valid
    // Deleting position 2 removes "b", so "c" moves up to position 2.
    EXPECT_TRUE(db.Delete(s));
    EXPECT_EQ(db.Name(SkinSelector::At(2)), "c");
    s = SkinSelector::Named("c");
    s.position = 9;
    s.data = "ignored by Delete";
    // Position 9 is invalid, so the name "c" decides. The data criterion is ignored by Delete, and
    // only "a" remains.
    EXPECT_TRUE(db.Delete(s));
    EXPECT_FALSE(db.Delete(SkinSelector::Named("c")));
    EXPECT_EQ(db.Count(), 1);

    const std::vector<SkinDatabaseEntry> list = {{"p", 1, 2, "q"}};
    EXPECT_TRUE(db.SetAll("note", &list));
    EXPECT_EQ(db.Entries(), list);
    // Without a list, SetAll empties the entries and still sets the comment.
    EXPECT_TRUE(db.SetAll("none"));
    EXPECT_EQ(db.Count(), 0);
    EXPECT_EQ(db.Comment(), "none");
}

TEST(SkinDatabase, FilesRoundTripAndBadFilesChangeNothing) {
    const SkinDatabase db = Sample();
    // One ASCII and one non-ASCII file name check that converted paths reach the file system
    // intact.
    const TempFile file(u8"quillet-skin-test.skin");
    const TempFile chinese(u8"quillet-皮肤-test.skin");
    ASSERT_TRUE(db.SaveFile(file.text));
    ASSERT_TRUE(db.SaveFile(chinese.text));
    EXPECT_TRUE(std::filesystem::exists(chinese.path));
    SkinDatabase loaded;
    ASSERT_TRUE(loaded.OpenFile(chinese.text));
    EXPECT_EQ(loaded.ToBytes(), db.ToBytes());

    // saving over an existing file replaces it completely
    SkinDatabase small;
    ASSERT_TRUE(small.Insert("s", 0, 0, "1"));
    ASSERT_TRUE(small.SaveFile(file.text));
    // The file size equals the new, smaller container, so saving truncates the old file rather
    // than overwriting only its start.
    EXPECT_EQ(std::filesystem::file_size(file.path), small.ToBytes().size());
    ASSERT_TRUE(loaded.OpenFile(file.text));
    EXPECT_EQ(loaded.ToBytes(), small.ToBytes());

    // a truncated file is refused and the loaded entries stay
    const ByteSet bytes = db.ToBytes();
    // All but the last byte of a valid container is written over the file, giving a truncated
    // container.
    std::ofstream(file.path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() - 1));
    EXPECT_FALSE(loaded.OpenFile(file.text));
    // A missing file is refused as well, and loaded still holds the small database.
    EXPECT_FALSE(loaded.OpenFile(TempFile(u8"quillet-no-such-file.skin").text));
    EXPECT_EQ(loaded.ToBytes(), small.ToBytes());

    // Saving into a folder that does not exist fails.
    EXPECT_FALSE(db.SaveFile(TempFile(u8"quillet-no-such-folder/x.skin").text));
}
