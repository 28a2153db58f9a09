// The host router: the window procedure of every SkinWindow. The window's own event method handles the
// message first; then mouse and keyboard input becomes UiEvents for the controls. This is the one place
// where window messages turn into events.
#include <exception>

#include "skin/ObjectList.h"
#include "skin/SkinWindow.h"

namespace {

UiObjectId IdProperty(HWND window, const char* name) {
    return static_cast<UiObjectId>(GetUiProperty(window, name));
}

// The control that takes mouse input: the one that captured the mouse, else the one under the point.
UiObjectId MouseTarget(HWND window, POINT client) {
    const UiObjectId captured = IdProperty(window, WindowProperty::kMouseCapture);
    if (captured > 0 && FindUiObject(captured)) return captured;
    return HitTestControl(window, client);
}

std::intptr_t RelativePoint(UiObjectId target, POINT client) {
    UiObject* object = FindUiObject(target);
    if (!object) return 0;
    return PackPoint(client.x - object->ui.windowRect.x, client.y - object->ui.windowRect.y);
}

void SetHeld(UiObjectId id, bool left, bool value) {
    if (UiObject* object = FindUiObject(id)) (left ? object->ui.leftHeld : object->ui.rightHeld) = value;
}

bool TakeHeld(UiObjectId id, bool left) {
    UiObject* object = FindUiObject(id);
    if (!object) return false;
    bool& flag = left ? object->ui.leftHeld : object->ui.rightHeld;
    const bool was = flag;
    flag = false;
    return was;
}

// A left or right press may move the keyboard focus to a focusable control.
void MoveFocusOnPress(HWND window, UiObjectId target) {
    const UiObjectId focus = IdProperty(window, WindowProperty::kFocus);
    UiObject* object = FindUiObject(target);
    if (!object || target == focus || !object->ui.focusable) return;
    SetUiProperty(window, WindowProperty::kFocus, target);
    SendUiEvent(target, UiEvent::kGotFocus, focus);
    SendUiEvent(focus, UiEvent::kLostFocus, target);
}

UiObjectId g_lastRightPressed = 0;

void RouteInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT client{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const UiObjectId focus = IdProperty(window, WindowProperty::kFocus);
    switch (message) {
    case WM_CHAR: SendUiEvent(focus, UiEvent::kChar, static_cast<std::intptr_t>(wParam)); return;
    case WM_KEYDOWN: SendUiEvent(focus, UiEvent::kKeyDown, static_cast<std::intptr_t>(wParam)); return;
    case WM_KEYUP: SendUiEvent(focus, UiEvent::kKeyUp, static_cast<std::intptr_t>(wParam)); return;
    case WM_LBUTTONDOWN: {
        // A press that ended somewhere else left its control marked as pressed: unmark it now, or a later
        // release over that control would click without a press.
        SetHeld(LastPressedControl(), true, false);
        const UiObjectId target = MouseTarget(window, client);
        SendUiEvent(target, UiEvent::kLeftDown, RelativePoint(target, client));
        SetHeld(target, true, true);
        MoveFocusOnPress(window, target);
        SetLastPressedControl(target);
        return;
    }
    case WM_LBUTTONUP: {
        const UiObjectId target = MouseTarget(window, client);
        const std::intptr_t point = RelativePoint(target, client);
        SendUiEvent(target, UiEvent::kLeftUp, point);
        if (TakeHeld(target, true)) SendUiEvent(target, UiEvent::kLeftClick, point);
        return;
    }
    case WM_LBUTTONDBLCLK: {
        const UiObjectId target = MouseTarget(window, client);
        SendUiEvent(target, UiEvent::kLeftDoubleClick, RelativePoint(target, client));
        return;
    }
    case WM_RBUTTONDOWN: {
        SetHeld(g_lastRightPressed, false, false);
        const UiObjectId target = MouseTarget(window, client);
        SendUiEvent(target, UiEvent::kRightDown, RelativePoint(target, client));
        SetHeld(target, false, true);
        MoveFocusOnPress(window, target);
        g_lastRightPressed = target;
        return;
    }
    case WM_RBUTTONUP: {
        const UiObjectId target = MouseTarget(window, client);
        const std::intptr_t point = RelativePoint(target, client);
        SendUiEvent(target, UiEvent::kRightUp, point);
        if (TakeHeld(target, false)) SendUiEvent(target, UiEvent::kRightClick, point);
        return;
    }
    case WM_RBUTTONDBLCLK: {
        const UiObjectId target = MouseTarget(window, client);
        SendUiEvent(target, UiEvent::kRightDoubleClick, RelativePoint(target, client));
        return;
    }
    case WM_MOUSEMOVE: {
        const UiObjectId captured = IdProperty(window, WindowProperty::kMouseCapture);
        UiObjectId target = captured > 0 && FindUiObject(captured) ? captured : 0;
        if (!target) {
            const UiObjectId hit = HitTestControl(window, client);
            const UiObjectId before = IdProperty(window, WindowProperty::kMouseOn);
            if (hit != before) {
                SetUiProperty(window, WindowProperty::kMouseOn, hit);
                SendUiEvent(hit, UiEvent::kMouseEnter);
                SendUiEvent(before, UiEvent::kMouseLeave);
            }
            target = hit;
        }
        SendUiEvent(target, UiEvent::kMouseMove, RelativePoint(target, client));
        return;
    }
    case WM_MOUSELEAVE: {
        const UiObjectId before = IdProperty(window, WindowProperty::kMouseOn);
        SetUiProperty(window, WindowProperty::kMouseOn, 0);
        SendUiEvent(before, UiEvent::kMouseLeave);
        return;
    }
    case WM_MOUSEWHEEL: {
        const int delta = static_cast<short>(HIWORD(wParam));
        SendUiEvent(focus, UiEvent::kWheel, delta / WHEEL_DELTA, delta);
        return;
    }
    case WM_SETFOCUS: SendUiEvent(focus, UiEvent::kGotFocus, 0); return;
    case WM_KILLFOCUS: SendUiEvent(focus, UiEvent::kLostFocus, 0); return;
    case WM_DESTROY: {
        // Controls left hosted by this window (or by no window) go with it.
        for (int i = 1; i <= Objects().Count();) {
            UiObject* object = FindUiObject(Objects().At(i));
            const UiObjectId id = Objects().At(i);
            if (id > 0 && object && (object->ui.host == window || object->ui.host == nullptr)) {
                Objects().Remove(i);
                i = 1;  // positions have shifted; start again
                continue;
            }
            ++i;
        }
        return;
    }
    default: {
        LPARAM copy = lParam;
        SendUiEvent(focus, UiEvent::kOtherMessage, static_cast<std::intptr_t>(message), reinterpret_cast<std::intptr_t>(&copy));
        return;
    }
    }
}

}  // namespace

UiObjectId HitTestControl(HWND window, POINT client) {
    bool inRun = false;
    for (UiObjectId id : Objects().Entries()) {
        if (id < 0) continue;  // windows
        UiObject* object = FindUiObject(id);
        if (!object) continue;
        if (object->ui.host != window) {
            if (inRun) return 0;  // past this window's controls
            continue;
        }
        inRun = true;
        const UiRect& r = object->ui.clipRect;
        // Strictly inside: the left column and the top row belong to whatever lies under the control.
        if (client.x > r.x && client.x < r.x + r.width && client.y > r.y && client.y < r.y + r.height &&
            IsShownObject(id) && !IsDisabledObject(id))
            return id;
    }
    return 0;
}

LRESULT CALLBACK HostRouter(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Nothing may escape into the system's message dispatch: a failure inside the toolkit becomes "handled,
    // result 0" rather than the end of the process.
    try {
        SkinWindow* self = SkinWindowFromHandle(window);
        if (!self) return DefWindowProcW(window, message, wParam, lParam);
        const LRESULT result = self->HandleMessage(message, wParam, lParam);
        RouteInput(window, message, wParam, lParam);
        return result;
    } catch (...) {
        return 0;
    }
}
