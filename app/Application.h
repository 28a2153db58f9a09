// Application — quillet.exe's process-wide objects, its start-up and its message loop.
//
// One Application exists for the life of the process. Start-up creates every process-wide object empty,
// initialises the download engine through its binding and pumps messages on this, the user-interface thread,
// until the quit message; the quit message's wParam is the exit code. Every window, control handler, timer
// handler and engine call runs on this thread.
//
// The process normally ends elsewhere (the last skinned window destroyed, or a restart); a quit message that
// reaches the outer loop ends it too. The quit message otherwise only ends the nested loop of a modal prompt
// box, which is why RunMessageLoop is offered on its own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineBinding.h"
#include "engine/EngineTaskInfo.h"
#include "engine/EngineTaskParams.h"
#include "share/ShareClient.h"
#include "share/ShareFileRecord.h"

class Application {
public:
    // Brings the program up, pumps messages until the quit message and returns its wParam.
    static int Run(HINSTANCE instance);

    // Takes every message of the thread (no window filter, no range) and dispatches it until the quit message;
    // returns its wParam. Used by the main loop and by every modal prompt box.
    static int RunMessageLoop();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    Application() = default;
    int Start(HINSTANCE instance);

    // ---- process-wide objects, created empty ---------------------------------------------------------------
    // Windows and controls (main window and its id, picture strips, labels, edit boxes, buttons, progress
    // bar, statistics panel, flip box, file list, popup menus, prompt box, new-task dialog) and the poll timer
    // join here with the skinned toolkit.

    ShareClient shareClient_;              // resolves share links (WinHTTP)
    std::vector<ShareFileRecord> records_; // the files of the last resolved share
    int lastServiceError_ = 0;             // errno of the last ResolveShare
    std::string captcha_;                  // characters typed for the captcha the service asked for

    EngineBinding engine_;                 // xldl.dll, loaded on the first call
    EngineTask currentTask_ = 0;           // from XL_CreateTask; every later engine call uses it
    EngineTaskParams taskParams_;          // the record passed to XL_CreateTask
    EngineTaskInfo taskInfo_{&engine_};    // the record XL_QueryTaskInfoEx fills
    int32_t elapsedSeconds_ = 0;           // counted by the poll timer
};
