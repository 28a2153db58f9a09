#include "engine/xldl/WindowsPath.h"

#include <gtest/gtest.h>

#include <set>

TEST(WindowsPath, FullPathsTakeTheExtendedLengthForm) {
    struct Case {
        const char* full;
        const char* extended;
    };
    const Case cases[] = {
        {"C:\\Users\\me\\Desktop\\", "\\\\?\\C:\\Users\\me\\Desktop\\"},
        {"d:\\", "\\\\?\\d:\\"},
        {"\\\\server\\share\\dir\\file.bin", "\\\\?\\UNC\\server\\share\\dir\\file.bin"},
        {"\\\\?\\C:\\already", "\\\\?\\C:\\already"},
        {"\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share"},
        {"\\\\.\\pipe\\name", "\\\\.\\pipe\\name"},
    };
    for (const Case& c : cases) EXPECT_EQ(xldl::ExtendedLengthPath(c.full), c.extended) << c.full;
}

// Only folders below the volume root are ever created, from the innermost that exists. Windows refuses
// to create a drive's root or a share with "access denied", and a share's server part is no folder at all.
TEST(WindowsPath, FoldersToCreateStartBelowTheVolumeRootAtTheFirstMissingOne) {
    struct Case {
        const char* path;
        std::set<std::string> existing;
        std::vector<std::string> created;
    };
    const Case cases[] = {
        {"\\\\?\\D:\\", {}, {}},
        {"\\\\?\\D:", {}, {}},
        {"\\\\?\\D:\\a\\b\\", {}, {"\\\\?\\D:\\a", "\\\\?\\D:\\a\\b"}},
        {"\\\\?\\D:\\a\\b\\c", {"\\\\?\\D:\\a"}, {"\\\\?\\D:\\a\\b", "\\\\?\\D:\\a\\b\\c"}},
        {"\\\\?\\D:\\a\\b", {"\\\\?\\D:\\a\\b"}, {}},
        {"\\\\?\\UNC\\server\\share\\", {}, {}},
        {"\\\\?\\UNC\\server\\share", {}, {}},
        {"\\\\?\\UNC\\server\\share\\x\\y\\", {}, {"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share\\x\\y"}},
        {"\\\\?\\unc\\server\\share\\x", {}, {"\\\\?\\unc\\server\\share\\x"}},
        {"C:\\not\\extended", {}, {}},
    };
    for (const Case& c : cases) {
        auto exists = [&](const std::string& dir) { return c.existing.count(dir) > 0; };
        EXPECT_EQ(xldl::DirectoriesToCreate(c.path, exists), c.created) << c.path;
    }
}
