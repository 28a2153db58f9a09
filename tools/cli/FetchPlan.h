// FetchPlan — where each entry of a resolved share goes on the local disk, for quillet-cli fetch (which
// downloads the share whole) and resolve --aria2 (which hands the list to another downloader).
//
// Every folder and file name of the share is made safe on its own (xldl::SafeFileName: no separators, no
// "..", no drive letters, device names or characters Windows refuses), so whatever a service calls its
// entries, each one lands inside the target folder, in the folder of its parent. Two entries that would
// land on the same path (names that differ only in letter case, or only in characters made safe) are told
// apart by a number, "name(1).ext", so no download overwrites another.
// Portable: texts in UTF-8, paths relative and joined by "/".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "share/ShareFileRecord.h"

struct FetchFile {
    std::string sharePath;               // the entry's path in the share, as the service gave it
    std::string dir;                     // the local folder it goes into ("" for the top)
    std::string name;                    // its local, safe file name
    std::optional<std::uint64_t> size;   // nothing when the service's size is not a number
    std::string url;                     // its download address; empty when the resolution gave none

    std::string LocalPath() const { return dir.empty() ? name : dir + "/" + name; }
};

struct FetchPlan {
    std::vector<std::string> dirs;  // every folder, a parent before its children (empty ones too)
    std::vector<FetchFile> files;   // in the order of the records
};

// The plan for the records ResolveShare filled (our text, see base/TextCodec.h).
FetchPlan PlanFetch(const std::vector<ShareFileRecord>& records);

// True for an address that another downloader can be handed on one line: http or https, with no blank
// and no control character (a line break in an address would start a line of options).
bool UsableAddress(std::string_view url);

// An aria2 input file: per file with a usable address, the address on a line of its own and an indented
// "out=" line with the file's local path. Lines end in LF.
std::string Aria2InputFile(const FetchPlan& plan);
