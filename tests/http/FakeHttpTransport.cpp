/*
 * Implements the scripted transport that the request tests drive. Each operation here records a
 * text line in calls and, where it can fail, looks up the failing list. The handle-making
 * operations remember every handle they hand out in opened_. Header queries answer with
 * headerBlock. The body comes from bodyPieces through a cursor (piece_, pieceOffset_) shared by
 * QueryDataAvailable and ReadData, and then from the endless part sized by endlessOffer. The
 * destructor compares the handles opened with those closed, so a test gets the cleanup check just
 * by letting the fake go out of scope.
 */
#include "FakeHttpTransport.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "base/TextCodec.h"

namespace {
// Call lines and sentHeaders are kept in our text so that tests can compare them with plain
// literals.
std::string Text(std::u16string_view s) { return Utf16ToText(s); }
}  // namespace

// Both lists are sorted before comparing, so only which handles were closed and how often matters,
// not the order. A handle closed twice, or never, shows up as a mismatch; tests that care about
// order read closed directly.
FakeHttpTransport::~FakeHttpTransport() {
    // every handle given out is closed exactly once, and nothing else is closed (0 is allowed)
    std::vector<TransportHandle> closedReal;
    for (TransportHandle h : closed)
        if (h != 0) closedReal.push_back(h);
    std::vector<TransportHandle> a = opened_, b = closedReal;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << "handles opened and handles closed differ";
}

// Matches the prefix only at the start of a line, so "Open" also matches "OpenRequest ..." lines;
// a caller that wants one operation gives a longer prefix.
std::vector<std::string> FakeHttpTransport::Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// An Op listed here makes every call of that operation fail, except ReadData, which fails only on
// the read chosen by failReadAt.
bool FakeHttpTransport::Fails(Op op) const { return std::find(failing.begin(), failing.end(), op) != failing.end(); }

// Records a test failure but lets the call go on, so one wrong handle does not hide later checks.
void FakeHttpTransport::Expect(TransportHandle given, TransportHandle expected, const char* operation) {
    EXPECT_EQ(given, expected) << operation << " was given the wrong handle";
}

bool FakeHttpTransport::CheckPlatform() {
    calls.push_back("CheckPlatform");
    return !Fails(Op::kCheckPlatform);
}

// Enough of an address splitter for the tests: scheme://host[:port][/path][?extra]
bool FakeHttpTransport::CrackUrl(std::u16string_view url, CrackedUrl& parts) {
    calls.push_back("CrackUrl " + Text(url));
    if (Fails(Op::kCrackUrl)) return false;
    // Only the text exactly "https" gives scheme 2; any other scheme before "://" is taken as 1,
    // and the default port follows from it (443 or 80).
    std::size_t schemeEnd = url.find(u"://");
    if (schemeEnd == std::u16string_view::npos) return false;
    std::u16string_view scheme = url.substr(0, schemeEnd);
    parts.scheme = scheme == u"https" ? 2 : 1;
    std::u16string_view rest = url.substr(schemeEnd + 3);
    // The host part ends at the first '/' or '?', or at the end of the text; "h.test:8443/a" gives
    // "h.test:8443" and port 8443.
    std::size_t hostEnd = std::min(rest.find_first_of(u"/?"), rest.size());
    std::u16string_view hostPort = rest.substr(0, hostEnd);
    std::size_t colon = hostPort.find(u':');
    parts.host = std::u16string(hostPort.substr(0, colon));
    parts.port = parts.scheme == 2 ? 443 : 80;
    // The port text goes through std::stoi; the tests give only numeric ports here.
    if (colon != std::u16string_view::npos) parts.port = static_cast<std::uint16_t>(std::stoi(Text(hostPort.substr(colon + 1))));
    rest.remove_prefix(hostEnd);
    std::size_t question = std::min(rest.find(u'?'), rest.size());
    parts.path = std::u16string(rest.substr(0, question));
    parts.extra = std::u16string(rest.substr(question));
    return true;
}

// Each successful Open hands out the same kSession value, so one fake serves one session. A failed
// Open returns 0 and adds nothing to opened_, so nothing is owed a close.
TransportHandle FakeHttpTransport::Open(std::uint32_t accessType, std::u16string_view proxy) {
    calls.push_back("Open " + std::to_string(accessType) + " " + Text(proxy));
    if (Fails(Op::kOpen)) return 0;
    opened_.push_back(kSession);
    return kSession;
}

// Checks for kSession, so the code under test must pass on the handle that Open gave it.
TransportHandle FakeHttpTransport::Connect(TransportHandle session, std::u16string_view host, std::uint16_t port) {
    Expect(session, kSession, "Connect");
    calls.push_back("Connect " + Text(host) + " " + std::to_string(port));
    if (Fails(Op::kConnect)) return 0;
    opened_.push_back(kConnection);
    return kConnection;
}

// The flags appear in the call line in decimal, which is how tests see the https flag 8388608.
TransportHandle FakeHttpTransport::OpenRequest(TransportHandle connection, std::u16string_view verb,
                                               std::u16string_view objectName, std::uint32_t flags) {
    Expect(connection, kConnection, "OpenRequest");
    calls.push_back("OpenRequest " + Text(verb) + " " + Text(objectName) + " " + std::to_string(flags));
    if (Fails(Op::kOpenRequest)) return 0;
    opened_.push_back(kRequest);
    return kRequest;
}

bool FakeHttpTransport::SetTimeouts(TransportHandle request, int resolveMs, int connectMs, int sendMs, int receiveMs) {
    Expect(request, kRequest, "SetTimeouts");
    calls.push_back("SetTimeouts " + std::to_string(resolveMs) + " " + std::to_string(connectMs) + " " +
                    std::to_string(sendMs) + " " + std::to_string(receiveMs));
    return !Fails(Op::kSetTimeouts);
}

// Target 0 counts as server credentials and any other target as proxy credentials, so each kind
// can be failed on its own.
bool FakeHttpTransport::SetCredentials(TransportHandle request, std::uint32_t target, std::uint32_t scheme,
                                       std::u16string_view user, std::u16string_view password) {
    Expect(request, kRequest, "SetCredentials");
    calls.push_back("SetCredentials " + std::to_string(target) + " " + std::to_string(scheme) + " " + Text(user) +
                    " " + Text(password));
    return !Fails(target == 0 ? Op::kServerCredentials : Op::kProxyCredentials);
}

bool FakeHttpTransport::SetOption(TransportHandle request, std::uint32_t option, std::uint32_t value) {
    Expect(request, kRequest, "SetOption");
    calls.push_back("SetOption " + std::to_string(option) + " " + std::to_string(value));
    // Option 63 with value 2 counts as the redirect setting. Every other option call, including 63
    // with value 1, fails when kCookieOption is scripted.
    bool redirect = option == 63 && value == 2;
    return !Fails(redirect ? Op::kRedirectOption : Op::kCookieOption);
}

bool FakeHttpTransport::AddRequestHeaders(TransportHandle request, std::u16string_view headers, std::uint32_t flags) {
    Expect(request, kRequest, "AddRequestHeaders");
    // Stored before the failure check, so a failed call still shows what was sent. A later call
    // would overwrite it.
    sentHeaders = Text(headers);
    calls.push_back("AddRequestHeaders " + std::to_string(flags));
    return !Fails(Op::kAddRequestHeaders);
}

bool FakeHttpTransport::SendRequest(TransportHandle request, std::string_view body) {
    Expect(request, kRequest, "SendRequest");
    // Like sentHeaders, the body is kept even when the send is scripted to fail.
    sentBody = std::string(body);
    calls.push_back("SendRequest");
    return !Fails(Op::kSendRequest);
}

bool FakeHttpTransport::ReceiveResponse(TransportHandle request) {
    Expect(request, kRequest, "ReceiveResponse");
    calls.push_back("ReceiveResponse");
    return !Fails(Op::kReceiveResponse);
}

bool FakeHttpTransport::QueryDataAvailable(TransportHandle request, std::uint32_t& available) {
    Expect(request, kRequest, "QueryDataAvailable");
    calls.push_back("QueryDataAvailable");
    if (Fails(Op::kQueryDataAvailable)) return false;
    // Reports what is left of the current piece, so a piece partly read is offered again as its
    // remainder. For pieces "<html>" and "ab" this reports 6, then 2, then endlessOffer, where 0
    // ends the body.
    available = piece_ < bodyPieces.size() ? static_cast<std::uint32_t>(bodyPieces[piece_].size() - pieceOffset_)
                                           : endlessOffer;
    return true;
}

bool FakeHttpTransport::ReadData(TransportHandle request, std::string& buffer, std::uint32_t& read) {
    Expect(request, kRequest, "ReadData");
    calls.push_back("ReadData " + std::to_string(buffer.size()));
    // Each buffer must arrive filled with zero bytes, so the caller has to prepare it anew before
    // every read.
    EXPECT_EQ(buffer, std::string(buffer.size(), '\0')) << "the read buffer is zero-filled";
    // reads_ counts only reads made while kReadData is scripted, and only the read whose count
    // equals failReadAt fails; later reads succeed again. With failReadAt 2, the third read fails.
    if (Fails(Op::kReadData) && reads_++ == failReadAt) return false;
    // Every endless read fills the whole buffer with 'x' and reports all of it, so the body grows
    // until the reader stops asking.
    if (piece_ >= bodyPieces.size()) {  // the endless part
        std::fill(buffer.begin(), buffer.end(), 'x');
        read = static_cast<std::uint32_t>(buffer.size());
        return true;
    }
    // a buffer smaller than the piece takes its beginning; the rest is offered next time
    const std::string& piece = bodyPieces.at(piece_);
    // For example, a 4-byte buffer on a 10-byte piece copies 4 bytes and leaves pieceOffset_ at 4.
    std::size_t n = std::min(buffer.size(), piece.size() - pieceOffset_);
    buffer.replace(0, n, piece, pieceOffset_, n);
    read = static_cast<std::uint32_t>(n);
    pieceOffset_ += n;
    // Only a fully read piece moves the cursor on, and QueryDataAvailable reports from that cursor
    // next time.
    if (pieceOffset_ == piece.size()) {
        ++piece_;
        pieceOffset_ = 0;
    }
    return true;
}

bool FakeHttpTransport::QueryRawHeaders(TransportHandle request, std::u16string& headers) {
    Expect(request, kRequest, "QueryRawHeaders");
    calls.push_back("QueryRawHeaders");
    if (Fails(Op::kQueryRawHeaders)) return false;
    // headerBlock is kept in our text and handed over as UTF-16, the form the interface uses.
    headers = TextToUtf16(headerBlock);
    return true;
}

// Never fails and accepts any value, 0 and repeats included; the destructor judges the result.
void FakeHttpTransport::CloseHandle(TransportHandle handle) {
    calls.push_back("CloseHandle " + std::to_string(handle));
    closed.push_back(handle);
}
