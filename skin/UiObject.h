// UiObject — what windows and windowless controls have in common, as the router and the object list see
// them.
//
// Every skinned window and every control is a UiObject with an identity (`UiObjectId`): positive for
// controls, negative for windows, 0 for none. Identities are handed out when an object comes alive (a
// window is created, a control attached) and are never reused while the process runs, so an event sent to
// an object that has gone since finds nobody and is dropped instead of reaching freed memory.
//
// Input reaches objects as numbered UiEvents through their event method. The fields in `UiObjectState` are
// the ones the host router and the object list rely on (host window, parent, nesting level, own visible and
// disabled flags, the button-held flags, focusability and the two rectangles in host client coordinates);
// the control base owns them for controls, and a window keeps level 0.
//
// Everything here belongs to the UI thread and is not locked. Portable: the host window is an opaque
// handle (an HWND on Windows).
#pragma once

#include <cstdint>

#include "skin/UiRect.h"

using UiObjectId = std::int32_t;
using UiHost = void*;  // the native window that hosts an object

// The numbered events of the object model (first and second value as the comments say).
namespace UiEvent {
enum : int {
    kCreated = 1,           // the control was attached
    kRemoved = 2,           // the object is being removed from the object list
    kGotFocus = 3,          // a = id that lost the focus (0 from WM_SETFOCUS)
    kLostFocus = 4,         // a = id that gets it (0 from WM_KILLFOCUS)
    kShown = 5,             // a = 1 shown, 0 hidden
    kEnabled = 6,           // a = 1 enabled, 0 disabled
    kSurfacesRebuilt = 7,   // the host's surfaces are new: compose yourself again
    kMoved = 8,
    kResized = 9,
    kTimer = 10,            // a = timer id, b = value
    kChar = 11,             // a = UTF-16 code unit of WM_CHAR
    kKeyDown = 12,          // a = virtual key
    kKeyUp = 13,
    kLeftDown = 14,         // a = packed point, relative to the object's window rectangle
    kLeftUp = 15,
    kLeftClick = 16,
    kLeftDoubleClick = 17,
    kRightDown = 18,
    kRightUp = 19,
    kRightClick = 20,
    kRightDoubleClick = 21,
    kWheel = 22,            // a = whole notches (delta / 120), b = the raw signed delta
    kQueryParent = 23,
    kParentChanged = 24,    // a = new parent
    kMouseMove = 26,
    kMouseEnter = 27,
    kMouseLeave = 28,
    kGeometry = 30,         // recompute the window and clip rectangles
    kOtherMessage = 32,     // a = message, b = address of its lParam
    kHostChanged = 33,      // a = new host window
    kRelayout = 34,         // the host was laid out again
    kTextChanged = 35,
    kReserved301 = 301,
    kChildEvent = 999,      // a = handle of the owned control, b = address of its event record
};
}  // namespace UiEvent

// A point relative to an object, packed as the events carry it: x in the low 16 bits, y in the high 16.
constexpr std::int32_t PackPoint(int x, int y) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(x) & 0xFFFFu) |
                                     ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16));
}
// Unpacked sign-extended: with the mouse captured, a point left of or above the object is negative, and
// must not turn into a point near 65535.
constexpr int PointX(std::intptr_t packed) { return static_cast<std::int16_t>(packed & 0xFFFF); }
constexpr int PointY(std::intptr_t packed) {
    return static_cast<std::int16_t>((static_cast<std::uint32_t>(packed) >> 16) & 0xFFFF);
}

struct UiObjectState {
    UiHost host = nullptr;      // native window that hosts the object (a window: itself)
    UiObjectId parent = 0;      // the host window's id or a container control's
    int level = 0;              // 0 for a window, parent's level + 1 for a control
    bool visible = false;       // own flag only; see IsShownObject
    bool disabled = false;      // own flag only; see IsDisabledObject
    bool leftHeld = false;      // the left button went down on it and has not come up
    bool rightHeld = false;
    bool focusable = false;
    UiRect windowRect;          // host client coordinates
    UiRect clipRect;            // the visible part, host client coordinates (hit testing)
};

class UiObject {
public:
    UiObject() = default;
    virtual ~UiObject();
    UiObject(const UiObject&) = delete;
    UiObject& operator=(const UiObject&) = delete;

    // The object's reaction to one UiEvent. Never throws: every caller is a window procedure.
    virtual std::intptr_t EventMethod(int code, std::intptr_t a, std::intptr_t b) = 0;
    virtual bool IsWindowObject() const { return false; }
    // The object's own disabled state: the flag for controls, the native window's for windows.
    virtual bool SelfDisabled() const { return ui.disabled; }

    [[nodiscard]] UiObjectId ObjectId() const noexcept { return objectId_; }

    UiObjectState ui;

protected:
    // Gives the object a fresh identity and makes it findable (a window: negative). The previous identity,
    // if any, is forgotten first.
    UiObjectId Register(bool window);
    // Forgets the identity: events to it are dropped from now on.
    void Unregister();

private:
    UiObjectId objectId_ = 0;
};

// The live object with that id, or null.
UiObject* FindUiObject(UiObjectId id);
// Sends the event to a live control's event method; 0 for id 0, a window id or an object that is gone.
std::intptr_t SendUiEvent(UiObjectId id, int code, std::intptr_t a = 0, std::intptr_t b = 0);
// Visible: its own flag and its parent counts as visible (a window always does).
bool IsShownObject(UiObjectId id);
// Disabled: its own flag or its parent counts as disabled (a window when it is not enabled).
bool IsDisabledObject(UiObjectId id);
