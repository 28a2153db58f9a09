/*
 * Tests the engine's file-name helpers. SafeFileName must turn any given name into one plain name:
 * separators and reserved characters become '_', device names get a '_' prefix, and trailing dots
 * and spaces and leading spaces are dropped. A long name must be cut to kMaxNameBytes without
 * splitting a UTF-8 character and keep its extension. NumberedName and PartialFileName are covered
 * as well.
 */
#include "engine/xldl/SafeFileName.h"

#include <gtest/gtest.h>

using xldl::NumberedName;
using xldl::SafeFileName;

TEST(SafeFileName, HostileNamesBecomeOnePlainName) {
    struct Case {
        std::string given;
        std::string safe;
    };
    // Names that end up empty or are just "." or ".." become "download".
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"..\\..\\evil.exe", ".._.._evil.exe"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"C:\\Windows\\system32\\x.dll", "C__Windows_system32_x.dll"},
        {"\\\\server\\share\\x", "__server_share_x"},
        {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h"},
        {std::string("tab\there\x01", 9), "tab_here_"},
        {std::string("a\0b.exe", 7), "a_b.exe"},  // a NUL would end the name early in a C call
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"NUL.tar.gz", "_NUL.tar.gz"},
        {"COM1", "_COM1"},
        {"lpt9.log", "_lpt9.log"},
        {"CONOUT$", "_CONOUT$"},
        {"CONSOLE.txt", "CONSOLE.txt"},  // only the exact device names
        {"COM10", "COM10"},
        {"evil.exe.", "evil.exe"},        // Windows would drop the dots and open evil.exe
        {"name .  ", "name"},
        {"  leading", "leading"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {"中文 名.bin", "中文 名.bin"},
        {"\xff\xfe bad", "__ bad"},        // not UTF-8: each stray byte neutralised
        {".bashrc", ".bashrc"},
    };
    // The given name is printed on failure so the failing case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(SafeFileName(c.given), c.safe) << c.given;
}

TEST(SafeFileName, LongNamesAreCutOnACharacterBoundaryKeepingTheExtension) {
    std::string longName;
    // 150 three-byte characters give 450 bytes, plus 4 for ".mp4", which forces a cut.
    for (int i = 0; i < 150; ++i) longName += "名";  // 3 bytes each
    std::string safe = SafeFileName(longName + ".mp4");
    EXPECT_LE(safe.size(), xldl::kMaxNameBytes);
    ASSERT_GE(safe.size(), 4u);
    EXPECT_EQ(safe.substr(safe.size() - 4), ".mp4");
    // The kept prefix must be a whole number of 3-byte characters.
    EXPECT_EQ((safe.size() - 4) % 3, 0u) << "a character was cut in half";
}

TEST(SafeFileName, NumberedAlternatives) {
    // The number goes before the last extension only, and a name that starts with a dot counts as
    // having no extension.
    EXPECT_EQ(NumberedName("a.txt", 1), "a(1).txt");
    EXPECT_EQ(NumberedName("archive.tar.gz", 2), "archive.tar(2).gz");
    EXPECT_EQ(NumberedName("README", 3), "README(3)");
    EXPECT_EQ(NumberedName(".bashrc", 1), ".bashrc(1)");
}

TEST(SafeFileName, PartialFilesDifferByAddressButNotByItsQuery) {
    // Builds the partial-file name for an address, after checking that the address parses.
    auto partial = [](const char* address) {
        xldl::Url url;
        EXPECT_TRUE(xldl::ParseUrl(address, &url));
        return xldl::PartialFileName(url, "file.zip");
    };
    std::string first = partial("https://d.pcs.example/file/ab12?fid=1&sign=AAAA&expires=8h");
    EXPECT_EQ(first.substr(0, 9), "file.zip.");
    EXPECT_EQ(first.substr(first.size() - 5), ".part");
    // 22 bytes: the name, a dot, eight characters derived from the address, then ".part".
    EXPECT_EQ(first.size(), std::string("file.zip.12345678.part").size());
    // Only the query differs here, so the name must stay the same; a different path, host or
    // scheme must change it.
    EXPECT_EQ(partial("https://d.pcs.example/file/ab12?fid=1&sign=BBBB&expires=1h"), first) << "a new signature";
    EXPECT_NE(partial("https://d.pcs.example/file/cd34?fid=1&sign=AAAA"), first) << "another file";
    EXPECT_NE(partial("https://mirror.example/file/ab12?fid=1&sign=AAAA"), first) << "another host";
    EXPECT_NE(partial("http://d.pcs.example/file/ab12?fid=1&sign=AAAA"), first) << "another scheme";
}
