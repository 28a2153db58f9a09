/*
 * Supplies, on builds without _WIN32, the transport and the one-argument HttpRequest that the
 * Windows build takes from WinHttpTransport_win.cpp. Every operation of UnavailableTransport
 * reports failure or the handle 0, so an exchange started through SystemHttpTransport() stops at
 * its first check and opens nothing.
 */
#include "http/HttpTransport.h"

#include "http/HttpRequest.h"

#ifndef _WIN32
namespace {

// Where there is no WinHTTP: the platform check fails, so every request ends with failure 700.
class UnavailableTransport final : public HttpTransport {
public:
    bool CheckPlatform() override { return false; }
    bool CrackUrl(std::u16string_view, CrackedUrl&) override { return false; }
    TransportHandle Open(std::uint32_t, std::u16string_view) override { return 0; }
    TransportHandle Connect(TransportHandle, std::u16string_view, std::uint16_t) override { return 0; }
    TransportHandle OpenRequest(TransportHandle, std::u16string_view, std::u16string_view, std::uint32_t) override {
        return 0;
    }
    bool SetTimeouts(TransportHandle, int, int, int, int) override { return false; }
    bool SetCredentials(TransportHandle, std::uint32_t, std::uint32_t, std::u16string_view,
                        std::u16string_view) override {
        return false;
    }
    bool SetOption(TransportHandle, std::uint32_t, std::uint32_t) override { return false; }
    bool AddRequestHeaders(TransportHandle, std::u16string_view, std::uint32_t) override { return false; }
    bool SendRequest(TransportHandle, std::string_view) override { return false; }
    bool ReceiveResponse(TransportHandle) override { return false; }
    bool QueryDataAvailable(TransportHandle, std::uint32_t&) override { return false; }
    bool ReadData(TransportHandle, std::string&, std::uint32_t&) override { return false; }
    bool QueryRawHeaders(TransportHandle, std::u16string&) override { return false; }
    // Nothing to close: no operation here hands out any handle but 0.
    void CloseHandle(TransportHandle) override {}
    void ProcessPendingMessages() override {}
};

}  // namespace

HttpTransport& SystemHttpTransport() {
    // A function-local static, built once on first use even when several threads call at the same
    // time; it holds no state.
    static UnavailableTransport transport;
    return transport;
}

// The same forwarding as the Windows build, so the one-argument call exists on every platform.
std::string HttpRequest(const HttpRequestArgs& args) { return HttpRequest(SystemHttpTransport(), args); }
#endif
