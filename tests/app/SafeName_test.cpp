#include "app/SafeName.h"

#include <gtest/gtest.h>

#include "app/DownloadFailureText.h"
#include "base/TextCodec.h"

namespace {

std::string T(const char* utf8) { return Utf8ToText(std::string_view(utf8)); }

TEST(SafeName, ForbiddenCharactersDotNamesAndTrailingDots) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {".", "_"},
        {"..", "_"},
        {"", "_"},
        {"name. . ", "name"},
        {"tab\there", "tab_here"},
        {T("报告.pdf"), T("报告.pdf")},
        // 榆 (E5 DC) and 竭 (BD DF) are ordinary; 枣 is D4 E6; these two end in the bytes of "\" and "|":
        {T("表格"), T("表格")},
        {std::string("\xB1\x5C\xC4\x7C") + ".txt", std::string("\xB1\x5C\xC4\x7C") + ".txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeName(c.in), c.out) << c.in;
}

TEST(DownloadFailureText, NamesTheReason) {
    EXPECT_EQ(DownloadFailureText(1404), T("服务器拒绝下载（HTTP 404）"));
    EXPECT_EQ(DownloadFailureText(10), T("磁盘空间不足"));
    EXPECT_EQ(DownloadFailureText(2), T("无法连接到服务器"));
    EXPECT_EQ(DownloadFailureText(77), T("下载出错（代码 77）"));
    // The panel's line is 120 pixels: the brief form stays within nine characters' width.
    EXPECT_EQ(DownloadFailureBrief(1404), "HTTP 404");
    EXPECT_EQ(DownloadFailureBrief(10), T("磁盘已满"));
    EXPECT_EQ(DownloadFailureBrief(77), T("代码 77"));
}

}  // namespace
