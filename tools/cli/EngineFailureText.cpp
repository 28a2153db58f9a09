/*
 * Turns an engine failure code into a sentence for the user: codes just above the HTTP base carry
 * a status, known codes get fixed wording, and any other code is shown as its number.
 */
#include "tools/cli/EngineFailureText.h"

#include "engine/xldl/XldlCodes.h"

std::string EngineFailureText(int32_t code) {
    // The status is the offset from the base, so kFailHttpStatus + 404 reads "HTTP status 404";
    // the base itself and offsets of 600 or more are not treated as statuses.
    if (code > xldl::kFailHttpStatus && code < xldl::kFailHttpStatus + 600)
        return "the server refused with HTTP status " + std::to_string(code - xldl::kFailHttpStatus);
    switch (code) {
        case xldl::kFailBadAddress: return "not an http or https address the engine can fetch";
        case xldl::kFailConnect: return "the server could not be reached";
        case xldl::kFailTimeout: return "connections timed out or were cut, again and again";
        case xldl::kFailProtocol: return "the server's answers were malformed or inconsistent";
        case xldl::kFailTooManyRedirects: return "too many redirects";
        case xldl::kFailRemoteChanged: return "the file changed on the server during the download";
        case xldl::kFailDiskFull: return "the disk is full";
        case xldl::kFailWrite: return "the file could not be created or written";
        case xldl::kFailFileBusy: return "another download is writing the same file";
        // Any code not covered above still gets a readable line carrying its number.
        default: return "failure code " + std::to_string(code);
    }
}
