// Scenario — what the share-service simulator serves: a set of shares, each a tree of folders and files, and
// how each share behaves (extraction code, captcha demands, a page that is missing once, its charset).
//
// A scenario is a JSON file (see tools/simulator/README.md for every key). Files are described, not stored:
// a file has a size (0 bytes to several GiB) and its content is generated from its fs_id (as the file
// server's seed) when downloaded.
// Folders may ask for many generated entries ("generate") so a folder of 150 files is one line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simulator {

struct SimEntry {
    std::string name;        // UTF-8
    std::string path;        // UTF-8, "/" + names joined by "/"
    std::string parentPath;  // UTF-8, "/" for top-level entries
    bool isDir = false;
    std::uint64_t size = 0;
    std::string fsId;        // decimal text
    bool captcha = false;    // the download address of this file is given only with a captcha answer
    std::string fileOptions; // file server options for this file alone, added to the scenario's
    std::string listFault;   // a folder whose listing goes wrong: "cut" (every answer cut short), "cutOnce"
                             // (the first one), "malformed" (JSON cut short but delivered whole)
    int listErrno = 0;       // a folder whose listing answers this errno
    std::int64_t mtime = 0;  // seconds, for the answers' time fields
    std::vector<int> children;  // indices into SimShare::entries, in the order the scenario lists them
};

struct SimShare {
    std::string id;       // the short link is /s/1<id>
    std::string uk;       // the sharer's user id, decimal
    std::string shareid;  // decimal
    std::string title;    // UTF-8 page title; the first entry's name when not given
    std::string code;     // extraction code; empty: an open share
    std::string charset = "utf-8";  // "utf-8" or "gbk": the share page's encoding and its meta tag
    bool pageCookie = true;  // the share page hands out a BAIDUID cookie to a visitor without one
    int pageMissingTimes = 0;          // the first visits answer "页面不存在"
    int captchaAfterWrongCodes = 0;    // 0: never; N: after N wrong codes verification wants a captcha
    bool downloadCaptcha = false;      // every file of the share wants a captcha for its address
    bool headerCharsetOnly = false;    // pages without a meta charset tag, API answers with raw UTF-8 names:
                                       // the charset is only in the Content-Type header
    std::string pageData = "ok";       // "ok"; "none": a page without its data; "broken": data cut short
    std::string bdstoken;
    std::vector<SimEntry> entries;
    std::vector<int> top;  // indices of the top-level entries, in scenario order

    const SimEntry* FindPath(std::string_view path) const;
    const SimEntry* FindFsId(std::string_view fsId) const;
};

// How the file server behind the download addresses serves (options of tools/fileserver's addresses).
struct FileServerSettings {
    std::uint64_t bytesPerSecond = 0;   // per connection; 0: unlimited
    std::uint64_t dropAfterBytes = 0;   // cut every body after this many bytes; 0: never
    bool noRange = false;               // ignore Range requests (always the whole file, 200)
    std::string options;                // further options as written in an address ("n503=1&cap=2")

    std::string AddressOptions() const;  // all of the above as the query of an address
};

struct Scenario {
    std::string name;
    std::vector<SimShare> shares;
    FileServerSettings fileServer;
    std::int64_t signLifetimeSeconds = 8 * 3600;
    bool keepAlive = false;  // answers keep their connection open for the next request (else one per connection)

    const SimShare* FindById(std::string_view id) const;
    const SimShare* FindByIds(std::string_view uk, std::string_view shareid) const;
};

// Reads a scenario from its JSON text. Nothing on error, with a message naming the offending place.
std::optional<Scenario> LoadScenario(std::string_view json, std::string* error);
std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error);

}  // namespace simulator
