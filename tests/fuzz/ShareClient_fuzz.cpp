// A whole resolution against a service that answers anything: ResolveShare reads share pages, verification
// answers, page data, listings and download answers that the input makes up. Input: the answers in the
// order the requests come, separated by the two bytes 00 01; an answer is a header block, an empty line and
// the body ("HTTP/1.1 200 OK" is put in front of a block that has no status line). Answers that run out
// are failed requests. Beyond memory safety: the records keep their invariants and index ends in range.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "http/HttpTransport.h"
#include "base/TextCodec.h"
#include "share/ShareClient.h"

#define FUZZ_CHECK(condition) \
    do { if (!(condition)) { fprintf(stderr, "check failed: %s\n", #condition); abort(); } } while (0)

namespace {

class ScriptedTransport : public HttpTransport {
public:
    explicit ScriptedTransport(const std::string& input) {
        size_t start = 0;
        for (;;) {
            size_t at = input.find(std::string("\0\1", 2), start);
            answers_.push_back(input.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos || answers_.size() > 400) break;
            start = at + 2;
        }
    }
    bool CheckPlatform() override { return true; }
    bool CrackUrl(std::u16string_view url, CrackedUrl& parts) override {
        parts = {};
        parts.scheme = 1;
        parts.host = u"127.0.0.1";
        parts.port = 80;
        parts.path = std::u16string(url.substr(0, 200));
        return true;
    }
    TransportHandle Open(std::uint32_t, std::u16string_view) override { return 1; }
    TransportHandle Connect(TransportHandle, std::u16string_view, std::uint16_t) override { return 2; }
    TransportHandle OpenRequest(TransportHandle, std::u16string_view, std::u16string_view, std::uint32_t) override { return 3; }
    bool SetTimeouts(TransportHandle, int, int, int, int) override { return true; }
    bool SetCredentials(TransportHandle, std::uint32_t, std::uint32_t, std::u16string_view, std::u16string_view) override {
        return true;
    }
    bool SetOption(TransportHandle, std::uint32_t, std::uint32_t) override { return true; }
    bool AddRequestHeaders(TransportHandle, std::u16string_view, std::uint32_t) override { return true; }
    bool SendRequest(TransportHandle, std::string_view) override {
        if (next_ >= answers_.size()) return false;
        const std::string& answer = answers_[next_++];
        size_t split = answer.find("\r\n\r\n");
        head_ = split == std::string::npos ? std::string() : answer.substr(0, split + 4);
        body_ = split == std::string::npos ? answer : answer.substr(split + 4);
        if (head_.rfind("HTTP/", 0) != 0) head_ = "HTTP/1.1 200 OK\r\n" + (head_.empty() ? std::string("\r\n") : head_);
        offset_ = 0;
        return true;
    }
    bool ReceiveResponse(TransportHandle) override { return true; }
    bool QueryDataAvailable(TransportHandle, std::uint32_t& available) override {
        available = static_cast<std::uint32_t>(std::min<size_t>(body_.size() - offset_, 4096));
        return true;
    }
    bool ReadData(TransportHandle, std::string& buffer, std::uint32_t& read) override {
        size_t n = std::min(buffer.size(), body_.size() - offset_);
        buffer.replace(0, n, body_, offset_, n);
        offset_ += n;
        read = static_cast<std::uint32_t>(n);
        return true;
    }
    bool QueryRawHeaders(TransportHandle, std::u16string& headers) override {
        headers = Utf8ToUtf16(head_);
        return true;
    }
    void CloseHandle(TransportHandle) override {}
    void ProcessPendingMessages() override {}

private:
    std::vector<std::string> answers_;
    size_t next_ = 0;
    std::string head_;
    std::string body_;
    size_t offset_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    ScriptedTransport transport(std::string(reinterpret_cast<const char*>(data), size));
    ShareClient client(transport);
    std::string url = "http://127.0.0.1:8123/s/1abc";
    std::vector<ShareFileRecord> records;
    int index = 1;
    int result = client.ResolveShare(url, records, index, "k7m2", "");
    const int count = static_cast<int>(records.size());
    FUZZ_CHECK(index >= 1);
    if (result == 0) FUZZ_CHECK(index == count + 1 || count == 0);
    for (int k = 0; k < count && k < index - 1; ++k) {
        if (records[static_cast<size_t>(k)].isdir != "0") FUZZ_CHECK(records[static_cast<size_t>(k)].dlink.empty());
    }
    for (int k = index - 1; k < count; ++k) FUZZ_CHECK(records[static_cast<size_t>(k)].dlink.empty());
    return 0;
}
