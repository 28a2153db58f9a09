#include "app/Application.h"

#include <commdlg.h>

#include "app/PromptBox.h"
#include "app/TestLog.h"
#include "base/WinHandles.h"
#include "skin/Toolkit.h"

namespace {

std::string T(const char* utf8) { return Utf8ToText(std::string_view(utf8)); }

constexpr ULONGLONG kMaxBackgroundBytes = 64ull << 20;

}  // namespace

Application::Application(EngineApi* engine)
    : ownEngine_(engine ? nullptr : std::make_unique<EngineBinding>()),
      engine_(engine ? engine : ownEngine_.get()),
      download_(main_, *engine_, ownEngine_.get()) {}

int Application::Run(HINSTANCE) {
    // Deliberately never destroyed: the engine runs threads of its own, and unloading its library under them
    // while the process winds down could crash the exit. The end of the process releases everything.
    auto* application = new Application();
    InitToolkit();
    if (!application->Build()) return 1;
    return RunMessageLoop();
}

int Application::RunMessageLoop() {
    MSG msg = {};
    // No window filter and no range: the loop serves every window of the thread. Only 0 (WM_QUIT) ends the
    // loop; -1 (an error, which these arguments should never cause) leaves msg unfilled, so it is not
    // dispatched.
    for (BOOL got; (got = GetMessageW(&msg, nullptr, 0, 0)) != 0;) {
        if (got == -1) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

bool Application::Build(bool show) {
    MainWindow::Handlers handlers;
    handlers.titleButton = [this](HWND window, int kind) { return static_cast<int>(Dispatch(window, 0, 0, kind)); };
    handlers.controls = [this](HWND window, ControlHandle sender, int code, std::intptr_t p1, std::intptr_t,
                               std::intptr_t, std::intptr_t, std::intptr_t) {
        // Enter in either box starts a parse, as the button does.
        if (code == ControlEvent::kChar && p1 == 13 &&
            (sender == main_.AddressBox().Handle() || sender == main_.CodeBox().Handle())) {
            if (!parse_.Running()) parse_.Start();
            return std::intptr_t(0);
        }
        return Dispatch(window, sender, code, 0);
    };
    handlers.menu = [this](HWND, ControlHandle sender, int code, std::intptr_t, std::intptr_t, std::intptr_t,
                           std::intptr_t, std::intptr_t) {
        download_.OnMenuItem(sender, code);
        return std::intptr_t(0);
    };
    handlers.initEngine = [this] { engine_->Init(); };
    if (!main_.Build(handlers, show)) return false;
    TestLog("ready", TextFromWide(main_.window.Title()));
    return true;
}

std::intptr_t Application::Dispatch(HWND, ControlHandle sender, int code, int titleButtonKind) {
    if (titleButtonKind == SkinWindow::SkinKind()) {
        ChooseBackground();
        return 0;
    }
    if (titleButtonKind == SkinWindow::CloseKind()) {
        // Closing while a download runs asks first; a non-zero answer keeps the window.
        return download_.ConfirmClose() ? 0 : 1;
    }
    if (titleButtonKind != 0) return 0;
    if (sender == main_.ParseButton().Handle() && code == ControlEvent::kLeftClick) {
        parse_.OnParseButton();
    } else if (sender == main_.fileList.Handle() && code == ControlEvent::kRightClick) {
        download_.PopUpMenu();
    } else if (sender == main_.progress.Handle() && code == ControlEvent::kMouseMove) {
        if (!main_.statsPanel.Visible()) main_.statsPanel.Visible(true);
    } else if (sender == main_.progress.Handle() && code == ControlEvent::kMouseLeave) {
        if (main_.statsPanel.Visible()) main_.statsPanel.Visible(false);
    } else if (sender == main_.AddressBox().Handle() && code == ControlEvent::kTextChanged) {
        parse_.OnAddressChanged();
    }
    return 0;
}

void Application::ChooseBackground() {
    wchar_t file[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = main_.Handle();
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = L"选择一张背景图片，默认拉伸";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
    if (!GetOpenFileNameW(&ofn) || file[0] == 0) return;  // cancelled: nothing changes
    UseBackgroundFile(file);
}

bool Application::UseBackgroundFile(const std::wstring& path) {
    auto refuse = [this](const std::string& why) {
        TestLog("prompt", why);
        PromptBox(main_.Handle(), why, T("提示："), 5, 4, 48);
        return false;
    };
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size)) return refuse(T("无法读取这个文件，背景没有改变。"));
    if (static_cast<ULONGLONG>(size.QuadPart) > kMaxBackgroundBytes)
        return refuse(T("图片太大（超过 64 MB），背景没有改变。"));
    ByteSet bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        return refuse(T("无法读取这个文件，背景没有改变。"));
    file.reset();
    // The window keeps its background when nothing in the file decodes as a picture.
    if (!main_.window.SetBackgroundImage(bytes)) return refuse(T("这不是一张图片，背景没有改变。"));
    return true;
}
