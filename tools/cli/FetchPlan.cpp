#include "tools/cli/FetchPlan.h"

#include <map>
#include <set>

#include "base/TextCodec.h"
#include "engine/xldl/SafeFileName.h"

namespace {

// Windows compares names without regard to letter case (for the ASCII letters at least).
std::string Folded(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::uint64_t> SizeOf(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

FetchPlan PlanFetch(const std::vector<ShareFileRecord>& records) {
    FetchPlan plan;
    std::map<std::string, std::string> localFolderOf;  // a folder's share path (our text) -> its local path
    std::set<std::string> taken;                       // local paths in use, folded
    for (const ShareFileRecord& r : records) {
        const std::string_view sharePath = r.path;
        const std::size_t slash = sharePath.rfind('/');
        const std::string parent(slash == std::string_view::npos ? std::string_view() : sharePath.substr(0, slash));
        auto known = localFolderOf.find(parent);
        // A top-level entry (its parent is the sharer's own folder, not part of the share) goes to the top.
        const std::string base = known == localFolderOf.end() ? std::string() : known->second;
        std::string wanted = r.server_filename.empty() && slash != std::string_view::npos
                                 ? std::string(sharePath.substr(slash + 1))
                                 : r.server_filename;
        const std::string safe = xldl::SafeFileName(TextToUtf8(wanted));
        std::string name = safe;
        auto join = [&](const std::string& n) { return base.empty() ? n : base + "/" + n; };
        // The engine keeps a file's partial download beside it (as "name.<hash of its address>.part", with a
        // progress record beside that); "name.part" and "name.part.progress" are claimed with the file as
        // well, so a file of the share never takes a name a partial download of an older engine used.
        auto claim = [&](const std::string& n, bool take) {
            const std::string p = Folded(join(n));
            for (const std::string& q : {p, p + ".part", p + ".part.progress"}) {
                if (!take && taken.count(q)) return false;
                if (take) taken.insert(q);
            }
            return true;
        };
        for (int n = 1; !claim(name, false); ++n) name = xldl::NumberedName(safe, n);
        claim(name, true);

        if (r.isdir == "1") {
            localFolderOf[r.path] = join(name);
            plan.dirs.push_back(join(name));
            continue;
        }
        FetchFile f;
        f.sharePath = TextToUtf8(r.path);
        f.dir = base;
        f.name = name;
        f.size = SizeOf(r.size);
        f.url = TextToUtf8(r.dlink);
        plan.files.push_back(std::move(f));
    }
    return plan;
}

bool UsableAddress(std::string_view url) {
    std::string scheme = Folded(url.substr(0, 8));
    if (scheme.rfind("http://", 0) != 0 && scheme.rfind("https://", 0) != 0) return false;
    for (char c : url) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::string Aria2InputFile(const FetchPlan& plan) {
    std::string out;
    for (const FetchFile& f : plan.files) {
        if (!UsableAddress(f.url)) continue;
        out += f.url + "\n  out=" + f.LocalPath() + "\n";
    }
    return out;
}
