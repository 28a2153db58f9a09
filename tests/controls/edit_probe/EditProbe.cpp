// edit-probe — a small program for the end-to-end test of the edit box (tests/controls/e2e_edit.py): a
// window titled "Edit probe" with two edit boxes, the second one a password field. After every change of
// content (ControlEvent 17) it writes, as UTF-8 JSON, the first box's content and the byte count of the second
// box's content in our text encoding to the file named by QUILLET_EDIT_PROBE_OUT; once at start too, so the
// test knows the boxes are up. The file is written beside its final name and renamed over it, so a reader
// never sees half of it.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/TextCodec.h"
#include "base/WinHandles.h"
#include "controls/SkinEdit.h"
#include "skin/BuiltinResource.h"
#include "skin/SkinWindow.h"
#include "skin/Toolkit.h"

namespace {

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void WriteState(const std::wstring& path, const SkinEdit& text, const SkinEdit& code) {
    if (path.empty()) return;
    const std::wstring wide = text.WideText();
    const std::string json = "{\"text\": " + JsonString(Utf16ToUtf8(std::u16string(wide.begin(), wide.end()))) +
                             ", \"code_bytes\": " + std::to_string(code.Text().size()) + "}\n";
    const std::wstring temporary = path + L".tmp";
    {
        UniqueFileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return;
        DWORD written = 0;
        if (!WriteFile(file.get(), json.data(), static_cast<DWORD>(json.size()), &written, nullptr) ||
            written != json.size())
            return;
    }
    MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t buffer[MAX_PATH * 2] = {};
    const DWORD length = GetEnvironmentVariableW(L"QUILLET_EDIT_PROBE_OUT", buffer, MAX_PATH * 2);
    const std::wstring out = length > 0 && length < MAX_PATH * 2 ? std::wstring(buffer, length) : std::wstring();

    InitToolkit();
    SkinWindow window;
    SkinWindowOptions options;
    options.title = L"Edit probe";
    options.rect = UiRect{100, 100, 520, 200};
    options.style = WindowStyle::kCloseButton | WindowStyle::kMinimiseButton;
    options.background = ByteSet(BuiltinResource(kBackgroundResource));  // as the main window has it
    options.backgroundStyle = 2;
    if (!window.Create(options)) return 1;

    const FontSpec input = MakeFontSpec(FontStyle::kShadow | FontStyle::kBold);
    SkinEdit text, code;
    text.Create(window.Id(), {20, 60, 480, 26}, L"", input);
    code.Create(window.Id(), {20, 120, 160, 26}, L"", input, std::nullopt, std::nullopt, std::nullopt, 0, 0, {}, true);
    const EventHandler report = [&](HWND, ControlHandle, int event, std::intptr_t, std::intptr_t, std::intptr_t,
                                    std::intptr_t, std::intptr_t) {
        if (event == ControlEvent::kTextChanged) WriteState(out, text, code);
        return std::intptr_t(0);
    };
    text.SetEventHandler(report);
    code.SetEventHandler(report);
    window.Show(true);
    WriteState(out, text, code);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
