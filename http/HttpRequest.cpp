#include "http/HttpRequest.h"

#include "base/Charsets.h"
#include "http/Cookies.h"
#include "base/TextSearch.h"
#include "script/RegexObject.h"

namespace {

// ---- header defaults --------------------------------------------------------------------------------------

struct DefaultHeader {
    const char* key;  // searched for anywhere in the block built so far
    bool ignoreCase;
    const char* line;
};

// Order matters: each key is searched in the block including the defaults appended before it.
// "Content-Type:" is searched without the space and with case significant, so a caller's lower-case
// "content-type: ..." does not suppress it and both lines are sent; the default goes out for every method.
constexpr DefaultHeader kDefaultHeaders[] = {
    {"User-Agent: ", true, "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
    {"Accept: ", true, "Accept: text/html, application/xhtml+xml, */*"},
    {"Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312"},
    {"Accept-Language: ", true, "Accept-Language: zh-cn"},
    {"Content-Type:", false, "Content-Type: application/x-www-form-urlencoded"},
    {"Cache-Control: ", true, "Cache-Control: no-cache"},
};

// ---- failures ---------------------------------------------------------------------------------------------

struct Failure {
    int number;
    const char8_t* text;  // UTF-8 here, our text when handed out
};

constexpr Failure kFailures[] = {
    {700, u8"700 当前系统不支持WinHttp服务!"}, {701, u8"701 解析URL地址失败!"},
    {702, u8"702 创建WinHttp会话失败!"},     {703, u8"703 创建WinHttp连接失败!"},
    {704, u8"704 创建WinHttp请求失败!"},     {705, u8"705 设置超时时间失败!"},
    {707, u8"707 设置代理凭证失败!"},        {708, u8"708 禁止自动设置Cookies失败!"},
    {709, u8"709 重定向设置失败!"},          {710, u8"710 设置协议头失败!"},
    {711, u8"711 发送请求失败!"},            {712, u8"712 服务器未响应!"},
    {713, u8"713 读取数据失败!"},
};

constexpr const char16_t* kVerbs[] = {u"GET", u"POST", u"HEAD", u"PUT"};
constexpr std::size_t kCharsetWindow = 1024;  // the meta tag is looked for in this many bytes only
constexpr const char* kMetaCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

// True when the header block announces a Content-Length larger than the bytes received. A block without the
// header (chunked or close-delimited bodies) or with an unreadable value announces nothing.
bool BodyShorterThanAnnounced(std::string_view headerBlock, std::size_t received) {
    int at = FindText(headerBlock, "\r\nContent-Length:", 1, true);
    if (at == -1) return false;
    std::size_t pos = static_cast<std::size_t>(at - 1) + 17;
    while (pos < headerBlock.size() && (headerBlock[pos] == ' ' || headerBlock[pos] == '\t')) ++pos;
    std::uint64_t announced = 0;
    std::size_t digits = 0;
    while (pos < headerBlock.size() && headerBlock[pos] >= '0' && headerBlock[pos] <= '9' && digits < 19) {
        announced = announced * 10 + static_cast<std::uint64_t>(headerBlock[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0 && announced > received;
}

// One call's state: the caller's arguments, copied on entry (so that no input can change when an
// out-parameter that shares its variable is written), and scratch variables for omitted out-parameters.
class Exchange {
public:
    Exchange(HttpTransport& transport, const HttpRequestArgs& args)
        : transport_(transport),
          url_(args.url),
          method_(args.method.value_or(0)),
          body_(args.body.value_or("")),
          extraHeaders_(args.extraHeaders.value_or("")),
          noRedirect_(args.noRedirect.value_or(false)),
          user_(args.user.value_or("")),
          password_(args.password.value_or("")),
          proxy_(args.proxy.value_or("")),
          proxyUser_(args.proxyUser.value_or("")),
          proxyPassword_(args.proxyPassword.value_or("")),
          timeoutSeconds_(args.timeoutSeconds.value_or(0)),
          cookies_(args.cookies),
          returnedCookies_(args.returnedCookies ? args.returnedCookies : &scratch_[0]),
          responseHeaders_(args.responseHeaders ? args.responseHeaders : &scratch_[1]),
          location_(args.location ? args.location : &scratch_[2]),
          statusText_(args.statusText ? args.statusText : &scratch_[3]),
          rawBody_(args.rawBody ? args.rawBody : &scratch_[4]) {}

    std::string Run();

private:
    // Ends a stage: lets the thread's windows breathe, and on failure writes the stage's text.
    bool Stage(bool ok, int failure) {
        transport_.ProcessPendingMessages();
        if (!ok) *statusText_ = HttpFailureText(failure);
        return ok;
    }
    std::string TextOfBody(const std::string& bodyBytes, std::string_view headerBlock);

    HttpTransport& transport_;
    std::string url_;
    int method_;
    std::string body_;
    std::string extraHeaders_;
    bool noRedirect_;
    std::string user_, password_, proxy_, proxyUser_, proxyPassword_;
    int timeoutSeconds_;

    std::string scratch_[5];
    std::string* cookies_;  // null: no jar given
    std::string* returnedCookies_;
    std::string* responseHeaders_;
    std::string* location_;
    std::string* statusText_;
    ByteSet* rawBody_;
};

std::string Exchange::Run() {
    // The handles close at the end of the call, whatever stage it ended in: request, connection, session.
    ScopedTransportHandle session(transport_);
    ScopedTransportHandle connection(transport_);
    ScopedTransportHandle request(transport_);

    // 1. platform, 2. address
    if (!Stage(transport_.CheckPlatform(), 700)) return {};
    CrackedUrl parts;
    if (!Stage(transport_.CrackUrl(TextToUtf16(url_), parts), 701)) return {};
    const std::string host = Utf16ToText(parts.host);
    const bool secure = parts.scheme == HttpTransport::kSchemeHttps;
    const std::u16string objectName = parts.path.empty() ? u"/" : parts.path + parts.extra;

    // 3. session: the proxy string names the proxy for http only when the address is http
    std::string proxyString;
    if (!proxy_.empty()) proxyString = secure ? proxy_ : "http=" + proxy_;
    session.reset(transport_.Open(proxy_.empty() ? HttpTransport::kAccessNoProxy : HttpTransport::kAccessNamedProxy,
                                  TextToUtf16(proxyString)));
    if (!Stage(session.get() != 0, 702)) return {};

    // 4. connection, 5. request
    connection.reset(transport_.Connect(session.get(), TextToUtf16(host), parts.port));
    if (!Stage(connection.get() != 0, 703)) return {};
    const char16_t* verb = (method_ >= 0 && method_ <= 3) ? kVerbs[method_] : kVerbs[0];
    request.reset(transport_.OpenRequest(connection.get(), verb, objectName, secure ? HttpTransport::kFlagSecure : 0));
    if (!Stage(request.get() != 0, 704)) return {};

    // 6. time-outs
    const int timeoutMs = timeoutSeconds_ >= 1 ? timeoutSeconds_ * 1000 : 30000;
    if (!Stage(transport_.SetTimeouts(request.get(), timeoutMs, timeoutMs, timeoutMs, timeoutMs), 705)) return {};

    // 7. credentials
    if (!user_.empty() && !password_.empty() &&
        !Stage(transport_.SetCredentials(request.get(), HttpTransport::kTargetServer, HttpTransport::kSchemeBasic,
                                         TextToUtf16(user_), TextToUtf16(password_)), 707))
        return {};
    if (!proxyUser_.empty() && !proxyPassword_.empty() &&
        !Stage(transport_.SetCredentials(request.get(), HttpTransport::kTargetProxy, HttpTransport::kSchemeBasic,
                                         TextToUtf16(proxyUser_), TextToUtf16(proxyPassword_)), 707))
        return {};

    // 8. cookie option: the transport's own cookie handling is switched off only when no jar is given
    const bool cookieOption =
        cookies_ ? transport_.SetOption(request.get(), HttpTransport::kOptionEnableFeature,
                                        HttpTransport::kEnableSslRevocation)
                 : transport_.SetOption(request.get(), HttpTransport::kOptionDisableFeature,
                                        HttpTransport::kDisableCookies);
    if (!Stage(cookieOption, 708)) return {};

    // 9. redirects
    if (noRedirect_ && !Stage(transport_.SetOption(request.get(), HttpTransport::kOptionDisableFeature,
                                                   HttpTransport::kDisableRedirects), 709))
        return {};

    // 10., 11. the header block
    const std::string headers = BuildRequestHeaders(extraHeaders_, cookies_);
    if (!Stage(transport_.AddRequestHeaders(request.get(), TextToUtf16(headers), HttpTransport::kAddOrReplace), 710))
        return {};

    // 12. send, 13. receive
    if (!Stage(transport_.SendRequest(request.get(), body_), 711)) return {};
    if (!Stage(transport_.ReceiveResponse(request.get()), 712)) return {};

    // 14. the body (a read failure keeps what came before it and the exchange goes on). Never more than
    // kHttpMaxBodyBytes: a body that offers more is cut there and counts as a failed read, and no buffer is
    // larger than what may still be kept, whatever size the transport announces.
    std::string bodyBytes;
    bool readFailed = false;
    for (;;) {
        std::uint32_t available = 0;
        if (!transport_.QueryDataAvailable(request.get(), available) || available < 1) break;
        const std::size_t room = kHttpMaxBodyBytes - bodyBytes.size();
        if (room == 0) {
            *statusText_ = HttpFailureText(713);
            readFailed = true;
            break;
        }
        std::string buffer(std::min<std::size_t>(available, room), '\0');
        std::uint32_t read = 0;
        if (!transport_.ReadData(request.get(), buffer, read)) {
            *statusText_ = HttpFailureText(713);
            readFailed = true;
            break;
        }
        bodyBytes.append(buffer, 0, std::min<std::size_t>(read, buffer.size()));
    }
    transport_.ProcessPendingMessages();

    // 15. the header block; without it nothing of the answer is handed out
    std::u16string rawHeaders;
    bool haveHeaders = transport_.QueryRawHeaders(request.get(), rawHeaders);
    transport_.ProcessPendingMessages();
    if (!haveHeaders) return {};

    // 16., 17. status, cookies, location, then the merge into the caller's jar
    const std::string headerBlock = Utf16ToText(rawHeaders);
    ReadResponseHeaders(headerBlock, *responseHeaders_, *statusText_, *returnedCookies_, *location_,
                        [this] { transport_.ProcessPendingMessages(); });
    // A body cut short must not pass for a complete answer: the status line would say "200 OK" over a page
    // that ends half-way. So a failed read, or fewer bytes than the announced Content-Length (some WinHTTP
    // versions end the data quietly when the peer resets), leaves 713 standing. Headers, cookies and the
    // bytes that did arrive are still handed out.
    if (readFailed || BodyShorterThanAnnounced(headerBlock, bodyBytes.size()))
        *statusText_ = HttpFailureText(713);
    transport_.ProcessPendingMessages();
    if (cookies_) MergeCookies(*cookies_, *returnedCookies_);

    // 18. the bytes, 19. the text
    *rawBody_ = bodyBytes;
    std::string text = TextOfBody(bodyBytes, headerBlock);
    transport_.ProcessPendingMessages();
    return text;
}

// The body as our text: up to its first NUL byte as it stands, or decoded from the character set that a
// meta tag in its first 1024 bytes declares, or, without such a tag, the Content-Type header. A JSON
// answer names its charset only in the header; read as GBK, its UTF-8 names would turn into other
// characters and every folder path taken from it would lead nowhere. "gbk" and "gb2312" exactly as
// written are our own encoding already; an unknown name leaves the text as it is.
std::string Exchange::TextOfBody(const std::string& bodyBytes, std::string_view headerBlock) {
    std::string text = bodyBytes.substr(0, bodyBytes.find('\0'));
    std::string charset = DeclaredCharset(text);
    if (charset.empty()) charset = HeaderCharset(headerBlock);
    if (charset.empty() || charset == "gbk" || charset == "gb2312") return text;
    if (std::optional<std::string> decoded = DecodeCharset(charset, bodyBytes)) return *decoded;
    return text;
}

bool ContainsKey(std::string_view block, std::string_view key, bool ignoreCase) {
    return FindText(block, key, 1, ignoreCase) != -1;
}

}  // namespace

std::string BuildRequestHeaders(std::string_view extraHeaders, const std::string* cookies) {
    std::string block;
    if (!extraHeaders.empty()) {
        block.assign(extraHeaders);
        block += "\r\n";
    }
    for (const DefaultHeader& d : kDefaultHeaders)
        if (!ContainsKey(block, d.key, d.ignoreCase)) (block += d.line) += "\r\n";
    if (cookies && !cookies->empty() && !ContainsKey(block, "Cookie: ", true)) block += "Cookie: " + *cookies + "\r\n";
    return block;
}

std::string DeclaredCharset(std::string_view text) {
    RegexObject regex;
    if (!regex.Execute(kMetaCharsetPattern, text.substr(0, kCharsetWindow))) return {};
    return regex.SubMatchText(1, 1);
}

std::string HeaderCharset(std::string_view headerBlock) {
    int at = FindText(headerBlock, "\r\nContent-Type:", 1, true);
    if (at == -1) return {};
    std::size_t start = static_cast<std::size_t>(at - 1) + 15;
    std::string_view value = headerBlock.substr(start, headerBlock.find("\r\n", start) - start);
    int name = FindText(value, "charset", 1, true);
    if (name == -1) return {};
    std::size_t pos = static_cast<std::size_t>(name - 1) + 7;
    while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) ++pos;
    if (pos >= value.size() || value[pos] != '=') return {};
    ++pos;
    while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t' || value[pos] == '"' || value[pos] == '\'')) ++pos;
    std::size_t end = pos;
    auto nameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':';
    };
    while (end < value.size() && nameChar(value[end])) ++end;
    return std::string(value.substr(pos, end - pos));
}

int HttpFailureNumber(std::string_view statusText) {
    for (const Failure& f : kFailures)
        if (statusText == HttpFailureText(f.number)) return f.number;
    return 0;
}

std::string HttpFailureText(int number) {
    for (const Failure& f : kFailures)
        if (f.number == number) return Utf8ToText(f.text);
    return {};
}

std::string HttpRequest(HttpTransport& transport, const HttpRequestArgs& args) {
    return Exchange(transport, args).Run();
}

// HttpRequest(args) over SystemHttpTransport() is defined beside each platform's transport
// (WinHttpTransport_win.cpp, HttpTransport.cpp), so that this portable library does not reach up into the
// Windows one.
