// CliFiles — the few file operations quillet-cli's commands share, on Windows paths in UTF-16.
#pragma once

#include <optional>
#include <string>

// The file's bytes; nothing when it cannot be read (or is larger than maxBytes).
std::optional<std::string> ReadWholeFile(const std::wstring& path, std::size_t maxBytes = std::size_t{64} << 20);
// Writes the bytes to a file beside path, then puts it in path's place, so a reader (or a rerun after a
// kill) sees the old content or the new, never half of one.
bool ReplaceFileWith(const std::wstring& path, const std::string& bytes);
// Creates the folder and every missing folder above it; true when it exists afterwards.
bool CreateFolders(const std::wstring& path);

std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);
