// MainWindow — the program's one top-level window and its controls, exactly as the user sees them: the
// share address and extraction code boxes with their captions, the parse button, the file list with its
// context menu, the progress bar with the statistics panel that appears over it, the status text, two
// scrolling banners and the flip box.
//
// It only builds and holds them; what happens on their events is the application's (the main event
// handler: one routine behind the title-button hook and the controls' event handler). The engine is
// initialised in the middle of the build, once the controls exist and before the window is shown.
#pragma once

#include <functional>
#include <string>

#include "controls/PictureStrip.h"
#include "controls/SkinButton.h"
#include "controls/SkinEdit.h"
#include "controls/SkinFlipBox.h"
#include "controls/SkinGroupBox.h"
#include "controls/SkinLabel.h"
#include "controls/SkinListView.h"
#include "controls/SkinMenu.h"
#include "controls/SkinProgressBar.h"
#include "skin/SkinWindow.h"

// Positions of the context menu's entries (separators count).
namespace MenuPosition {
inline constexpr int kDownload = 1, kPause = 2, kContinue = 3, kCancel = 4, kNew = 6, kRestart = 8, kCopyAddress = 10;
}

class MainWindow {
public:
    struct Handlers {
        TitleButtonHook titleButton;     // the main event handler, as the title-button hook
        EventHandler controls;           // the main event handler, for the parse button, list, bar, boxes
        EventHandler menu;               // the context menu's items
        std::function<void()> initEngine;
    };

    MainWindow() = default;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Builds everything and shows the window. False when the window could not be made.
    bool Build(const Handlers& handlers, bool show = true);

    [[nodiscard]] HWND Handle() const noexcept { return window.WindowHandle(); }
    [[nodiscard]] UiObjectId Id() const noexcept { return id; }

    SkinEdit& AddressBox() noexcept { return edits[0]; }
    SkinEdit& CodeBox() noexcept { return edits[1]; }
    SkinButton& ParseButton() noexcept { return buttons[0]; }
    SkinLabel& Status() noexcept { return labels[9]; }
    SkinMenu& ContextMenu() noexcept { return menus[0]; }
    // Statistics labels: 2 speed, 3 total, 4 downloaded, 5 peer traffic, 6 resources, 7 remaining, 8 elapsed.
    SkinLabel& Statistic(int index) noexcept { return labels[index]; }

    // Sets a label's (or button's) text and shows it at once.
    static void Show(SkinControl& control, std::string_view text);

    // ---- the window and its controls, by the names the program has always used -------------------------
    SkinWindow window;
    UiObjectId id = 0;
    PictureStrip strips[2];
    SkinLabel labels[50];
    SkinEdit edits[50];
    SkinButton buttons[50];
    SkinProgressBar progress;
    SkinGroupBox statsPanel;
    SkinFlipBox flip;
    SkinListView fileList;
    SkinMenu menus[10];
};
