// HttpRequest — one complete HTTP or HTTPS exchange, synchronous, on the calling thread.
//
// Every call opens its own session, connection and request and closes them before it returns; nothing is
// pooled, so whatever must survive between requests (the cookie jar above all) lives in the caller's
// variables. The caller's header lines are completed with fixed defaults (BuildRequestHeaders), the whole
// body is read, the response header block goes through the header rules of Cookies.h (status text,
// returned cookies, redirect target), the returned cookies are merged into the caller's jar when one is
// given, and the body comes back as our text, converted first from the character set it is declared in
// (Charsets.h): by an HTML meta tag in its first 1024 bytes, or else by the charset parameter of the
// Content-Type header (how JSON answers say it); a body that declares neither stays as it came (GBK).
//
// A body is read into memory, so its size is bounded (kHttpMaxBodyBytes, far above any page or listing):
// an answer that goes on beyond it ends there with the failure of a cut read (713), so that an endless or
// huge answer cannot exhaust a 32-bit process.
//
// Failures are values: a failing stage writes a numbered text ("701 解析URL地址失败!" ...) into statusText and
// the result is empty text. The operations of the platform (WinHTTP) are reached through HttpTransport,
// so tests can fail any stage and check what was closed.
//
// Parameters come in one HttpRequestArgs, in this fixed order; use designated initialisers:
//   std::string status, location;
//   std::string page = HttpRequest({.url = address, .cookies = &jar, .location = &location, .statusText = &status});
// An input left out (std::nullopt / nullptr) is "not given"; for the cookie jar that differs from giving an
// empty jar. Out-parameters point at the caller's variables and may point at the same one: they are
// written in a fixed order (see HttpRequestArgs) and the later write wins.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/HttpTransport.h"
#include "base/TextCodec.h"

struct HttpRequestArgs {
    std::string_view url;                     // 1  absolute address, http or https
    std::optional<int> method;                // 2  0 GET, 1 POST, 2 HEAD, 3 PUT; anything else GET
    std::optional<std::string_view> body;     // 3  request body, sent as its bytes
    std::string* cookies = nullptr;           // 4  in/out: the cookie jar, sent as Cookie; merged afterwards
    std::string* returnedCookies = nullptr;   // 5  out: name=value items of the Set-Cookie headers; appended to
    std::optional<std::string_view> extraHeaders;  // 6  header lines separated by CR LF, no trailing CR LF
    std::string* responseHeaders = nullptr;   // 7  out: the response header block (Set-Cookie names normalised)
    std::optional<bool> noRedirect;           // 8  true: a redirect answer is returned, not followed
    std::optional<std::string_view> user;     // 9  server Basic credentials, used when both are non-empty
    std::optional<std::string_view> password;     // 10
    std::optional<std::string_view> proxy;        // 11 proxy host:port; empty: direct connection
    std::optional<std::string_view> proxyUser;    // 12 proxy Basic credentials, used when both are non-empty
    std::optional<std::string_view> proxyPassword;  // 13
    std::optional<int> timeoutSeconds;        // 14 each network phase; below 1 means 30 seconds
    std::string* location = nullptr;          // 15 out: the "Location: " header's value; unchanged without one
    std::string* statusText = nullptr;        // 16 out: a numbered failure text or the status line's text
    ByteSet* rawBody = nullptr;               // 17 out: the body bytes exactly as received
};
// Out-parameters are written in this order: responseHeaders, statusText, responseHeaders (normalised), then
// per header line returnedCookies and location, then returnedCookies (trimmed), then, with a jar, cookies
// and returnedCookies (rewritten by the merge), then rawBody. Inputs are read before anything is written,
// so an input view may show a variable that is also an out-parameter.

// Runs the exchange over the platform's transport (SystemHttpTransport()).
std::string HttpRequest(const HttpRequestArgs& args);
// The same over a given transport.
std::string HttpRequest(HttpTransport& transport, const HttpRequestArgs& args);

// ---- the steps, exposed for their own tests ---------------------------------------------------------------

// The request header block: extraHeaders (with CR LF added when non-empty), then each default line whose
// key does not occur anywhere in the block built so far (plain substring search; case ignored for ASCII
// letters except for "Content-Type:"), and "Cookie: <jar>" when a non-empty jar is given. Every line of
// the result ends in CR LF.
std::string BuildRequestHeaders(std::string_view extraHeaders, const std::string* cookies);

// The charset named by a <meta ... charset=NAME> tag within the first 1024 bytes of text; empty when there
// is none.
std::string DeclaredCharset(std::string_view text);

// The charset parameter of the Content-Type line of a response header block ("application/json;
// charset=UTF-8" gives "UTF-8"; quotes around the name are dropped); empty when there is none.
std::string HeaderCharset(std::string_view headerBlock);

// The most body bytes one exchange keeps: 64 MiB.
constexpr std::size_t kHttpMaxBodyBytes = std::size_t{64} << 20;

// The numbered failure texts, in our encoding: FailureText(701) is "701 解析URL地址失败!". Empty for a number
// that has no text (706 among them).
std::string HttpFailureText(int number);
// The number of a numbered failure text (713 for "713 读取数据失败!"); 0 for any other text, such as a
// status line's "200 OK".
int HttpFailureNumber(std::string_view statusText);
