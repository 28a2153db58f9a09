// Application — quillet.exe: its process-wide objects, its start-up, the main event handler and the message
// loop.
//
// Start-up creates the objects empty, initialises the skinned toolkit, builds the main window (the engine is
// initialised inside that build) and pumps messages on this, the user-interface thread, until the quit
// message. Every window, control handler, timer and engine call runs on this thread; the parse flow's worker
// only talks to the share service and reports back by message.
//
// The main event handler is one routine behind two doors: the title-button hook (window, button kind) and
// the controls' event handler (host, sender, event code, ...).
//
// The process normally ends elsewhere: when the last skinned window is destroyed, or by a restart. A quit
// message that reaches the outer loop ends it too; the quit message otherwise ends the nested loop of a modal
// prompt box, which is why RunMessageLoop is offered on its own.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/DownloadFlow.h"
#include "app/MainWindow.h"
#include "app/ParseFlow.h"
#include "engine/EngineBinding.h"
#include "share/ShareClient.h"

class Application {
public:
    // Brings the program up, pumps messages until the quit message and returns its wParam.
    static int Run(HINSTANCE instance);

    // Takes every message of the thread (no window filter, no range) and dispatches it until the quit message;
    // returns its wParam. Used by the main loop and by every modal prompt box.
    static int RunMessageLoop();

    // The objects, empty. `engine`: the engine to use (tests hand in their own); default: xldl.dll by name.
    explicit Application(EngineApi* engine = nullptr);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Builds the main window (the engine is initialised inside) and shows it when asked. The toolkit must be
    // initialised.
    bool Build(bool show = true);

    // The main event handler: a title button (kind > 0, sender 0) or a control's event.
    std::intptr_t Dispatch(HWND window, ControlHandle sender, int code, int titleButtonKind);
    // The skin title button: a picture chosen with the open-file dialog becomes the window's background.
    void ChooseBackground();
    // Sets the background from a file; the user is told when it is not a picture (or too large).
    bool UseBackgroundFile(const std::wstring& path);

    MainWindow& Main() noexcept { return main_; }
    ParseFlow& Parse() noexcept { return parse_; }
    DownloadFlow& Download() noexcept { return download_; }
    ShareClient& Client() noexcept { return shareClient_; }

private:
    std::unique_ptr<EngineBinding> ownEngine_;
    EngineApi* engine_;
    MainWindow main_;
    ShareClient shareClient_;  // resolves share links (WinHTTP); used by one parse worker at a time
    ParseFlow parse_{main_, shareClient_};
    DownloadFlow download_;
};
