// ShareFileRecord — one entry of a share as ResolveShare lists it: a file or a folder, with its download
// address once the service gave one. Every field is our text, numbers as the service writes them.
#pragma once

#include <string>

struct ShareFileRecord {
    std::string fs_id;            // all digits of the service's id (read in JSON form)
    std::string app_id;
    std::string parent_path;      // percent-encoded UTF-8, top-level entries only
    std::string parent_dir;       // parent_path decoded
    std::string server_filename;
    std::string size;             // bytes, decimal
    std::string isdir;            // "1" folder, "0" file
    std::string path;             // full path inside the share
    std::string dlink;            // filled by the download-address request
};
