// WindowsPath — the text side of Windows paths for the engine's file functions (FileIo_win.cpp), kept
// portable so that it is tested on every platform.
//
// Every path the engine hands to Windows is a full path in the extended-length form ("\\?\C:\...",
// "\\?\UNC\server\share\..."): such a path may be up to 32767 characters long, so a save folder near the
// old 260-character limit still has room for the partial file, its record and the record's temporary
// file. Creating the save folder starts below the volume root and skips the parts that exist: a drive's
// root or a network share cannot be created, and Windows refuses with "access denied" rather than
// "already exists" when asked to.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace xldl {

// The extended-length form of a full path (drive letter or UNC, backslashes, no "." or ".." parts).
// Paths already in that form, device paths ("\\.\") and anything else are returned unchanged.
std::string ExtendedLengthPath(std::string_view fullPath);

// Length of the volume root that starts an extended-length path: "\\?\C:\" (7) or
// "\\?\UNC\server\share\" (with or without its last backslash); 0 when the path has no such root.
size_t VolumeRootLength(std::string_view extendedPath);

// The folders of an extended-length path that have to be created, outermost first: every part below
// the volume root, from the innermost that exists (isDirectory) down to the path itself.
std::vector<std::string> DirectoriesToCreate(std::string_view extendedPath,
                                             const std::function<bool(const std::string&)>& isDirectory);

}  // namespace xldl
