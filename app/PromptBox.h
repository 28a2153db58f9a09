// PromptBox — the program's modal message box: a skinned window with the type's icon, the message, one or two
// buttons, and a nested message loop that ends when the box closes.
//
// Types follow the Windows message box numbers: 16 error, 32 question, 48 warning, 64 information, each plus
// 4 for "是"/"否" (the values used are 16, 32, 48, 64, 36, 52 and 68); any other type shows the message
// alone. The result is 5 for the second button ("是" in a yes/no box), 0 for the first or Escape; closing
// with the title bar's close button keeps the result of the prompt before.
//
// The owner is disabled while the box is open and gets back exactly the enabled and topmost states it had
// (another modal window, such as the open-file dialog, may have disabled it before). One box is open at a
// time: asking for another while one is open closes the open one and shows nothing. Prompts belong to the
// user-interface thread.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "base/TextCodec.h"
#include "skin/Colour.h"

struct PromptRequest {
    HWND owner = nullptr;
    std::string message;                   // our text
    int type = 64;
    std::optional<std::string> title;      // default "QeUI_提示："
    std::optional<std::string> caption1;   // default "是" for the yes/no types, else "确定"
    std::optional<std::string> caption2;   // default "否"
    ByteSet icon1, icon2;                  // pictures of the buttons with caption 1 and caption 2
    std::optional<ArgbColour> textColour;  // default: the toolkit's text colour
    std::optional<ArgbColour> secondColour;
    int showEffect = 8;
    std::optional<int> closeEffect;        // default: the show effect
    ByteSet background;                    // an encoded picture; none by default
};

struct PromptGeometry {
    int messageWidth = 0, messageHeight = 0;  // W and H: the measured message, at least 214 x 64
    int windowWidth = 0, windowHeight = 0;
};

// Shows the prompt and returns its result once it is closed.
int PromptBox(const PromptRequest& request);
// The common form: owner, message, title and the two effects.
int PromptBox(HWND owner, std::string_view message, std::string_view title, int showEffect = 8,
              std::optional<int> closeEffect = std::nullopt, int type = 64);

// The sizes a message gives (for tests and for the callers that place things beside a prompt).
PromptGeometry MeasurePrompt(std::string_view message);

// Watches every prompt once it is on screen (its window, the request) — for tests and for the program's
// own test log. Returns the previous observer.
using PromptObserver = std::function<void(HWND window, const PromptRequest& request)>;
PromptObserver SetPromptObserver(PromptObserver observer);
// The prompt window on screen, or null.
HWND OpenPromptWindow();

class SkinWindow;
class SkinButton;
class SkinLabel;
class SkinPictureBox;
// The prompt's window and controls as they are now (for tests; a control not used by this prompt is not
// created).
struct PromptView {
    SkinWindow* window = nullptr;
    SkinButton* buttons[2] = {nullptr, nullptr};
    SkinLabel* message = nullptr;
    SkinPictureBox* icon = nullptr;
};
PromptView CurrentPrompt();
