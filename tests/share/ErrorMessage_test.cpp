#include "share/ErrorMessage.h"

#include "base/TextCodec.h"

#include <gtest/gtest.h>

namespace {
std::string T(std::string_view utf8) { return Utf8ToText(utf8); }  // test literals are UTF-8
}  // namespace

TEST(ErrorMessage, Texts) {
    struct Case { int number; const char* utf8; };
    const Case cases[] = {
        {0, "成功"},
        {-9, "访问密码错误"},
        {-12, "访问密码错误"},
        {-2, "用户不存在,请刷新页面后重试"},  // ASCII comma
        {-4, "登录信息有误，请重新登录试试"},  // full-width comma
        {-62, "访问验证码错误"},
        {-20, "下载验证码错误"},
        {-997, "自定义错误代码,该链接已失效"},
        {-998, "自定义错误代码,JSON解析失败"},
        {-999, "自定义错误代码,常量设置不正确"},
        {-995, "自定义错误代码,用户取消了解析"},
        {-996, "自定义错误代码,文件或文件夹层数超过上限,列表不完整"},
        {713, "713 读取数据失败!"},
        {712, "712 服务器未响应!"},
        {706, "未知错误ID:706"},  // the request's failures have no 706
        {110, "分享次数超出限制，可以到[我的分享]中查看已分享的文件链接"},
        {-13, "未知错误ID:-13"},
        {1, "未知错误ID:1"},
        {-2147483647 - 1, "未知错误ID:-2147483648"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorMessage(c.number), T(c.utf8)) << c.number;
        EXPECT_EQ(TextToUtf8(ErrorMessage(c.number)), c.utf8) << c.number;
    }
    // our text, not UTF-8: 成功 is B3 C9 B9 A6
    EXPECT_EQ(ErrorMessage(0), "\xB3\xC9\xB9\xA6");
}
