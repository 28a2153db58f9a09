/*
 * Handles the text side of extended-length Windows paths. ExtendedLengthPath prefixes drive and
 * UNC paths with "\\?\". VolumeRootLength measures the root that such a prefixed path starts with.
 * DirectoriesToCreate uses that root as a floor: it walks up from the path, asking isDirectory
 * about each level, until a folder exists or the root is reached.
 */
#include "engine/xldl/WindowsPath.h"

namespace xldl {
namespace {

bool IsDriveRoot(std::string_view p) {  // "C:\..."
    return p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' && p[2] == '\\';
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
        if (a != b) return false;
    }
    return true;
}

}  // namespace

std::string ExtendedLengthPath(std::string_view p) {
    // A path already in extended-length or device form is returned as it is.
    if (p.substr(0, 4) == "\\\\?\\" || p.substr(0, 4) == "\\\\.\\") return std::string(p);
    if (IsDriveRoot(p)) return "\\\\?\\" + std::string(p);
    // For example, "\\srv\sh\d" becomes "\\?\UNC\srv\sh\d".
    if (p.size() > 2 && p[0] == '\\' && p[1] == '\\') return "\\\\?\\UNC\\" + std::string(p.substr(2));
    return std::string(p);
}

size_t VolumeRootLength(std::string_view p) {
    if (p.substr(0, 4) != "\\\\?\\") return 0;
    std::string_view rest = p.substr(4);
    // "\\?\" (4 characters) plus "C:\" (3 characters) gives 7.
    if (IsDriveRoot(rest)) return 7;
    if (rest.size() == 2 && rest[1] == ':') return 6;  // "\\?\C:"
    if (!StartsWithNoCase(rest, "UNC\\")) return 0;
    size_t server = rest.find('\\', 4);                                     // after "UNC\server"
    if (server == std::string_view::npos || server == 4) return 0;
    size_t share = rest.find('\\', server + 1);                             // after "\share"
    if (share == server + 1) return 0;
    // For "\\?\UNC\srv\sh\dir", the server ends at 7 and the share at 10 within the rest, so the
    // result is 4+11=15, which covers "\\?\UNC\srv\sh\".
    return 4 + (share == std::string_view::npos ? rest.size() : share + 1);
}

std::vector<std::string> DirectoriesToCreate(std::string_view path,
                                             const std::function<bool(const std::string&)>& isDirectory) {
    size_t root = VolumeRootLength(path);
    if (root == 0) return {};
    while (path.size() > root && path.back() == '\\') path.remove_suffix(1);
    std::vector<std::string> missing;
    while (path.size() > root) {
        std::string here(path);
        // The walk stops at the innermost existing folder; everything above it is taken to exist.
        if (isDirectory(here)) break;
        // Inserting at the front keeps the outermost folder first in the list.
        missing.insert(missing.begin(), here);
        size_t cut = path.rfind('\\');
        // This never climbs into the volume root, which cannot be created.
        if (cut == std::string_view::npos || cut < root) break;
        path = path.substr(0, cut);
        while (path.size() > root && path.back() == '\\') path.remove_suffix(1);
    }
    return missing;
}

}  // namespace xldl
