/*
 * Turns scenario JSON into a Scenario. LoadScenario parses the text, then a single Loader walks
 * the root, each share and, recursively, each folder's entries. Along the way it fills defaults
 * and gives every entry its path, fs_id and mtime. It stops at the first problem with a message
 * such as "shares[0].files[2].name: ...". The Loader's counters span the whole document, so
 * generated fs_ids, uk and shareid values differ between shares, and usedIds_ rejects a repeated
 * fs_id anywhere. The Find methods are linear scans returning the first match or null, and
 * AddressOptions turns the file server settings into query text.
 */
#include "tools/simulator/Scenario.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/simulator/SimJson.h"

namespace simulator {

// Paths compare byte for byte, so the path must be written as Add builds it: "/a/b", with no
// trailing '/'.
const SimEntry* SimShare::FindPath(std::string_view path) const {
    for (const SimEntry& e : entries) {
        if (e.path == path) return &e;
    }
    return nullptr;
}

const SimEntry* SimShare::FindFsId(std::string_view fsId) const {
    for (const SimEntry& e : entries) {
        if (e.fsId == fsId) return &e;
    }
    return nullptr;
}

const SimShare* Scenario::FindById(std::string_view id) const {
    for (const SimShare& s : shares) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

// uk and shareid must both match; the API handlers find shares this way, while the pages find them
// by id.
const SimShare* Scenario::FindByIds(std::string_view uk, std::string_view shareid) const {
    for (const SimShare& s : shares) {
        if (s.uk == uk && s.shareid == shareid) return &s;
    }
    return nullptr;
}

// Joins the non-zero settings, then the free-form options, with '&', skipping empty parts. Rate
// 1000 with noRange gives "rate=1000&norange=1"; nothing set gives "".
std::string FileServerSettings::AddressOptions() const {
    std::string out;
    auto add = [&out](const std::string& option) {
        if (option.empty()) return;
        if (!out.empty()) out += '&';
        out += option;
    };
    if (bytesPerSecond) add("rate=" + std::to_string(bytesPerSecond));
    if (dropAfterBytes) add("drop=" + std::to_string(dropAfterBytes));
    if (noRange) add("norange=1");
    add(options);
    return out;
}

namespace {

constexpr std::int64_t kBaseTime = 1700000000;  // the entries' times: fixed, so answers are reproducible

// "照片_{n}.jpg" with n = 7 and width 3 gives "照片_007.jpg".
std::string ExpandName(const std::string& pattern, int n, int width) {
    // The number is zero-padded up to width but never cut, so n 1234 with width 3 stays "1234".
    // Only the first "{n}" is replaced, and a pattern without one gets "_" and the number
    // appended: "a.bin" with n 12 gives "a.bin_012".
    std::string number = std::to_string(n);
    if (static_cast<int>(number.size()) < width) number.insert(0, static_cast<std::size_t>(width) - number.size(), '0');
    std::string out;
    std::size_t at = pattern.find("{n}");
    if (at == std::string::npos) return pattern + "_" + number;
    out = pattern.substr(0, at) + number + pattern.substr(at + 3);
    return out;
}

class Loader {
public:
    // error may be null; Fail then only returns false.
    explicit Loader(std::string* error) : error_(error) {}

    bool Fail(const std::string& where, const std::string& what) {
        if (error_) *error_ = where + ": " + what;
        return false;
    }

    bool Entries(SimShare& share, const JsonValue& list, const std::string parentPath, std::vector<int>& into,
                 const std::string& where, int depth) {
        // Adds the entries of one folder, and into receives their indices in scenario order. Names
        // must be unique within this folder only, and depth counts folders from the share's top,
        // up to 64 levels.
        if (!list.IsArray()) return Fail(where, "must be an array of entries");
        if (depth > 64) return Fail(where, "folders nested too deep");
        std::set<std::string> names;
        for (std::size_t i = 0; i < list.Items().size(); ++i) {
            const JsonValue& item = list.Items()[i];
            std::string here = where + "[" + std::to_string(i) + "]";
            if (!item.IsObject()) return Fail(here, "an entry must be an object");
            if (const JsonValue* gen = item.Find("generate")) {
                if (!gen->IsObject()) return Fail(here + ".generate", "must be an object");
                // A generate object makes count files named by the pattern, the nth with size +
                // sizeStep*(n-1): size 1000 with sizeStep 10 gives 1000, 1010, 1020. Their fs_ids
                // come from Add, since none are given.
                std::int64_t count = gen->GetInt("count", -1);
                if (count < 0 || count > 100000) return Fail(here + ".generate.count", "must be 0 to 100000");
                std::string pattern = gen->GetString("name", "file_{n}.bin");
                int width = static_cast<int>(gen->GetInt("width", 3));
                std::int64_t size = gen->GetInt("size", 1024);
                std::int64_t step = gen->GetInt("sizeStep", 0);
                for (std::int64_t n = 1; n <= count; ++n) {
                    SimEntry e;
                    e.name = ExpandName(pattern, static_cast<int>(n), width);
                    e.size = static_cast<std::uint64_t>(size + step * (n - 1));
                    if (!names.insert(e.name).second) return Fail(here, "duplicate name " + e.name);
                    if (!Add(share, std::move(e), parentPath, into, here)) return false;
                }
                // A generate item carries no other keys, so the rest of the loop is skipped for
                // it.
                continue;
            }
            SimEntry e;
            e.name = item.GetString("name");
            // The name becomes one step of the path, so it must be non-empty and free of '/'.
            if (e.name.empty() || e.name.find('/') != std::string::npos) {
                return Fail(here + ".name", "a non-empty name without '/' is needed");
            }
            if (!names.insert(e.name).second) return Fail(here, "duplicate name " + e.name);
            const JsonValue* children = item.Find("children");
            // Any "children" key makes a folder, an empty array included; without it the entry is
            // a file.
            e.isDir = children != nullptr;
            if (const JsonValue* size = item.Find("size")) {
                std::optional<std::int64_t> s = size->AsInt();
                if (!s || *s < 0) return Fail(here + ".size", "must be a whole number of bytes");
                e.size = static_cast<std::uint64_t>(*s);
            }
            e.fsId = item.GetString("fs_id");
            // Up to 19 digits keeps an explicit fs_id within a 64-bit unsigned, as the numeric
            // conversions of fs_id elsewhere need.
            if (!e.fsId.empty() && (e.fsId.size() > 19 || e.fsId.find_first_not_of("0123456789") != std::string::npos)) {
                return Fail(here + ".fs_id", "up to 19 decimal digits");
            }
            e.captcha = item.GetBool("captcha");
            e.fileOptions = item.GetString("fileOptions");
            e.listFault = item.GetString("listFault");
            // Only the three fault names the simulator acts on are accepted; empty means no fault.
            if (!e.listFault.empty() && e.listFault != "cut" && e.listFault != "cutOnce" && e.listFault != "malformed") {
                return Fail(here + ".listFault", "cut, cutOnce or malformed");
            }
            e.listErrno = static_cast<int>(item.GetInt("listErrno", 0));
            int index = 0;
            // The folder is added before its children so they have a path to hang from. Its index
            // is kept rather than a reference, because the recursive Adds push into share.entries
            // and may move its elements.
            if (!Add(share, std::move(e), parentPath, into, here, &index)) return false;
            if (children) {
                std::vector<int> kids;
                if (!Entries(share, *children, share.entries[static_cast<std::size_t>(index)].path, kids,
                             here + ".children", depth + 1)) {
                    return false;
                }
                share.entries[static_cast<std::size_t>(index)].children = std::move(kids);
            }
        }
        return true;
    }

    bool Add(SimShare& share, SimEntry e, const std::string& parentPath, std::vector<int>& into,
             const std::string& where, int* indexOut = nullptr) {
        // Top-level entries get "/" + name and deeper ones parent + "/" + name, as in "/photos"
        // then "/photos/a.jpg".
        e.parentPath = parentPath;
        e.path = (parentPath == "/" ? "" : parentPath) + "/" + e.name;
        // Generated ids: the first entry of the first share (nextId_ 1, shareSerial_ 1) gets
        // 1000000000000000 + 7919 + 100000000 = 1000000100007919, and each later entry adds 7919.
        if (e.fsId.empty()) {
            // 16 digits like the service's ids, below 2^53 so a JavaScript number holds them exactly.
            e.fsId = std::to_string(1000000000000000LL + nextId_ * 7919 + shareSerial_ * 100000000LL);
        }
        // Checked after generation too, so a generated id equal to one written in the scenario is
        // reported rather than duplicated.
        if (!usedIds_.insert(e.fsId).second) return Fail(where, "duplicate fs_id " + e.fsId);
        ++nextId_;
        // nextId_ has already advanced, so entries get times 60 seconds apart in load order,
        // starting at kBaseTime + 120.
        e.mtime = kBaseTime + static_cast<std::int64_t>(nextId_) * 60;
        int index = static_cast<int>(share.entries.size());
        share.entries.push_back(std::move(e));
        into.push_back(index);
        if (indexOut) *indexOut = index;
        return true;
    }

    bool Share(const JsonValue& v, SimShare& share, const std::string& where, const std::string& defaultCharset) {
        if (!v.IsObject()) return Fail(where, "a share must be an object");
        // Advanced before any check, so the defaults below follow the share's position: the first
        // share defaults to uk 2800001013 and shareid 1900000007.
        ++shareSerial_;
        share.id = v.GetString("id");
        if (share.id.empty()) return Fail(where + ".id", "missing");
        for (char c : share.id) {
            bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                      c == '_';
            if (!ok) return Fail(where + ".id", "letters, digits, '-' and '_' only");
        }
        share.uk = v.GetString("uk", std::to_string(2800000000LL + shareSerial_ * 1013));
        share.shareid = v.GetString("shareid", std::to_string(1900000000LL + shareSerial_ * 7));
        share.title = v.GetString("title");
        share.code = v.GetString("code");
        share.charset = v.GetString("charset", defaultCharset);
        // A share without charset takes the document's, which is itself utf-8 by default.
        if (share.charset != "utf-8" && share.charset != "gbk") return Fail(where + ".charset", "utf-8 or gbk");
        share.pageCookie = v.GetBool("pageCookie", true);
        // pageMissingTimes wins; without it, pageMissingOnce true stands for 1.
        share.pageMissingTimes = static_cast<int>(v.GetInt("pageMissingTimes", v.GetBool("pageMissingOnce") ? 1 : 0));
        share.captchaAfterWrongCodes = static_cast<int>(v.GetInt("captchaAfterWrongCodes", 0));
        share.downloadCaptcha = v.GetBool("downloadCaptcha");
        share.headerCharsetOnly = v.GetBool("headerCharsetOnly");
        share.bdstoken = v.GetString("bdstoken", "");
        share.pageData = v.GetString("pageData", "ok");
        if (share.pageData != "ok" && share.pageData != "none" && share.pageData != "broken") {
            return Fail(where + ".pageData", "ok, none or broken");
        }
        const JsonValue* files = v.Find("files");
        // files is required, though an empty array gives a share with no entries.
        if (!files) return Fail(where + ".files", "missing");
        if (!Entries(share, *files, "/", share.top, where + ".files", 0)) return false;
        // An untitled share takes the name of its first top-level entry.
        if (share.title.empty() && !share.top.empty()) share.title = share.entries[static_cast<std::size_t>(share.top[0])].name;
        return true;
    }

    std::optional<Scenario> Document(const JsonValue& root) {
        if (!root.IsObject()) {
            Fail("scenario", "must be a JSON object");
            return std::nullopt;
        }
        Scenario s;
        s.name = root.GetString("name", "scenario");
        // Missing keys keep the Scenario defaults, such as 8 hours of sign lifetime.
        s.signLifetimeSeconds = root.GetInt("signLifetimeSeconds", s.signLifetimeSeconds);
        s.keepAlive = root.GetBool("keepAlive");
        std::string charset = root.GetString("charset", "utf-8");
        if (const JsonValue* fs = root.Find("fileServer")) {
            s.fileServer.bytesPerSecond = static_cast<std::uint64_t>(fs->GetInt("bytesPerSecond", 0));
            s.fileServer.dropAfterBytes = static_cast<std::uint64_t>(fs->GetInt("dropAfterBytes", 0));
            s.fileServer.noRange = fs->GetBool("noRange");
            s.fileServer.options = fs->GetString("options");
        }
        const JsonValue* shares = root.Find("shares");
        if (!shares || !shares->IsArray()) {
            Fail("shares", "an array of shares is needed");
            return std::nullopt;
        }
        std::set<std::string> ids;
        for (std::size_t i = 0; i < shares->Items().size(); ++i) {
            SimShare share;
            std::string where = "shares[" + std::to_string(i) + "]";
            if (!Share(shares->Items()[i], share, where, charset)) return std::nullopt;
            // Ids are checked after the share is loaded, so its entries' fs_ids are already in
            // usedIds_ when a duplicate share is refused; the load fails either way.
            if (!ids.insert(share.id).second) {
                Fail(where + ".id", "duplicate share id " + share.id);
                return std::nullopt;
            }
            if (share.bdstoken.empty()) {
                // 32 hex digits like the service's tokens, different for every share
                std::uint64_t h = 1469598103934665603ULL;
                // The two 16-hex halves are the id's hash and hash*31+17, so a share id gets the
                // same token on every load.
                for (char c : share.id) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
                char buffer[40];
                std::snprintf(buffer, sizeof buffer, "%016llx%016llx", static_cast<unsigned long long>(h),
                              static_cast<unsigned long long>(h * 31 + 17));
                share.bdstoken = buffer;
            }
            s.shares.push_back(std::move(share));
        }
        return s;
    }

private:
    std::string* error_;
    std::set<std::string> usedIds_;
    long long nextId_ = 1;
    long long shareSerial_ = 0;
};

}  // namespace

std::optional<Scenario> LoadScenario(std::string_view json, std::string* error) {
    JsonError jsonError;
    std::optional<JsonValue> root = ParseJson(json, &jsonError);
    if (!root) {
        // The offset is the byte position that ParseJson reports in jsonError.
        if (error) *error = "JSON error at byte " + std::to_string(jsonError.offset) + ": " + jsonError.message;
        return std::nullopt;
    }
    // A fresh Loader per call, so ids and serials start over for each scenario.
    return Loader(error).Document(*root);
}

std::optional<Scenario> LoadScenarioFile(const std::string& path, std::string* error) {
    // Binary mode keeps the bytes as written, so UTF-8 names are read unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string inner;
    std::optional<Scenario> s = LoadScenario(text.str(), &inner);
    // The path goes in front of the inner message, as in "<path>: shares[0].id: missing".
    if (!s && error) *error = path + ": " + inner;
    return s;
}

}  // namespace simulator
