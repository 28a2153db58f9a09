#include "share/ErrorMessage.h"

#include "base/TextCodec.h"
#include "http/HttpRequest.h"

#include <iterator>

namespace {

struct Entry {
    int number;
    const char8_t* text;  // UTF-8 here; converted to our text when asked for
};

// The service's own wording, punctuation included: some texts use ASCII commas, others full-width ones.
constexpr Entry kMessages[] = {
    {0, u8"成功"},
    {-1, u8"由于您分享了违反相关法律法规的文件，分享功能已被禁用，之前分享出去的文件不受影响。"},
    {-2, u8"用户不存在,请刷新页面后重试"},
    {-3, u8"文件不存在,请刷新页面后重试"},
    {-4, u8"登录信息有误，请重新登录试试"},
    {-5, u8"host_key和user_key无效"},
    {-6, u8"请重新登录"},
    {-7, u8"该分享已删除或已取消"},
    {-8, u8"该分享已经过期"},
    {-9, u8"访问密码错误"},
    {-10, u8"分享外链已经达到最大上限100000条，不能再次分享"},
    {-11, u8"验证cookie无效"},
    {-12, u8"访问密码错误"},
    {-14, u8"对不起，短信分享每天限制20条，你今天已经分享完，请明天再来分享吧！"},
    {-15, u8"对不起，邮件分享每天限制20封，你今天已经分享完，请明天再来分享吧！"},
    {-16, u8"对不起，该文件已经限制分享！"},
    {-17, u8"文件分享超过限制"},
    {-20, u8"下载验证码错误"},
    {-30, u8"文件已存在"},
    {-31, u8"文件保存失败"},
    {-33, u8"一次支持操作999个，减点试试吧"},
    {-62, u8"访问验证码错误"},
    {-70, u8"你分享的文件中包含病毒或疑似病毒，为了你和他人的数据安全，换个文件分享吧"},
    {-995, u8"自定义错误代码,用户取消了解析"},
    {-996, u8"自定义错误代码,文件或文件夹层数超过上限,列表不完整"},
    {-997, u8"自定义错误代码,该链接已失效"},
    {-998, u8"自定义错误代码,JSON解析失败"},
    {-999, u8"自定义错误代码,常量设置不正确"},
    {2, u8"参数错误"},
    {3, u8"未登录或帐号无效"},
    {4, u8"存储好像出问题了，请稍候再试"},
    {108, u8"文件名有敏感词，优化一下吧"},
    {110, u8"分享次数超出限制，可以到[我的分享]中查看已分享的文件链接"},
    {112, u8"页面已过期，请刷新后重试"},
    {114, u8"当前任务不存在，保存失败"},
    {115, u8"该文件禁止分享"},
};

}  // namespace

std::string ErrorMessage(int errorNumber) {
    for (const Entry& entry : kMessages) {
        if (entry.number == errorNumber) return Utf8ToText(entry.text);
    }
    // a listing request that failed on its way reports the request's own numbered failure
    if (std::string failure = HttpFailureText(errorNumber); !failure.empty()) return failure;
    return Utf8ToText(u8"未知错误ID:") + std::to_string(errorNumber);
}
