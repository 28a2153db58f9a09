// The engine keeps paths and addresses in UTF-8; Windows calls take UTF-16. The DLL stands alone (it does
// not link the program's text codec), so it converts with the platform's own UTF-8 code page.
#pragma once

#include <windows.h>

#include <string>

namespace xldl {

inline std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

}  // namespace xldl
