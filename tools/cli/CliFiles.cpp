/*
 * Reads, atomically replaces and creates files and folders for the command-line tool through the
 * wide Win32 file calls, and converts between UTF-8 and the wide strings those calls take.
 * ReadWholeFile and ReplaceFileWith open and close their handle within a single call, held in
 * UniqueFileHandle, and the functions share no state.
 */
#include "tools/cli/CliFiles.h"

#include <windows.h>

#include "base/TextCodec.h"
#include "base/WinHandles.h"

std::wstring WideFromUtf8(const std::string& utf8) {
    std::u16string u = Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

std::string Utf8FromWide(const std::wstring& wide) { return Utf16ToUtf8(std::u16string(wide.begin(), wide.end())); }

// The size is checked before anything is allocated: a negative size, or one above maxBytes, gives
// nothing. An empty file skips ReadFile and comes back as an empty string. A single ReadFile must
// deliver the whole size, so a short read also gives nothing.
std::optional<std::string> ReadWholeFile(const std::wstring& path, std::size_t maxBytes) {
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > maxBytes)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        return std::nullopt;
    return bytes;
}

// CREATE_ALWAYS overwrites a leftover path.tmp. The inner block closes the temporary's handle
// before the move, because the file was opened without sharing. On any failure the temporary is
// deleted and path keeps its old content.
bool ReplaceFileWith(const std::wstring& path, const std::string& bytes) {
    const std::wstring temporary = path + L".tmp";
    {
        UniqueFileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        DWORD written = 0;
        if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size()) {
            file.reset();
            DeleteFileW(temporary.c_str());
            return false;
        }
    }
    if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileW(temporary.c_str());
    return false;
}

// Example: "C:\a\b\" is trimmed to "C:\a\b". If that is missing, "C:\a" is handled first; its
// parent "C:" is a drive and is not recursed into. Then C:\a and C:\a\b are created. A file
// already there under the name gives false, and ERROR_ALREADY_EXISTS counts as success when the
// folder appeared in the meantime.
bool CreateFolders(const std::wstring& path) {
    std::wstring p = path;
    while (!p.empty() && (p.back() == L'\\' || p.back() == L'/')) p.pop_back();
    if (p.empty()) return false;
    DWORD attributes = GetFileAttributesW(p.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::size_t cut = p.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0 && p[cut - 1] != L':' && !CreateFolders(p.substr(0, cut))) return false;
    return CreateDirectoryW(p.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}
