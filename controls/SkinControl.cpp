/*
 * Implements the base that every skinned control builds on: a table of timers, offscreen painting,
 * composing onto the host window, cross-fades and one event entry point. Each control paints into
 * its own surface; Compose restores the host's background under the control's clip and re-blends
 * every shown control of that host over it, in stacking order; UpdateHost then asks the host to
 * present the rectangle. All timers, both ordinary ones and multimedia ones, go through one
 * process-wide table and reach their control as UiEvent::kTimer. Timer ids -1 and -2 are kept for
 * the fade-in and fade-out. EventMethod turns each UiEvent into a virtual hook, and for input it
 * calls FireEvent before the hook.
 */
#include "controls/SkinControl.h"

#include <mmsystem.h>

#include <algorithm>

#include "skin/Drawing.h"
#include "skin/ObjectList.h"
#include "skin/SkinWindow.h"
#include "skin/Toolkit.h"
#include "skin/ToolkitDefaults.h"

// ---- [SECTION] process-wide state ---------------------------------------------------------------------

namespace {

// One row per running timer. dispatchTo receives the kTimer event, and owner is what the lookups
// and the stop calls match on. userId and value arrive as the event's a and b. fast records which
// API made systemId, because that API decides how the timer is stopped.
struct TimerRecord {
    ControlHandle dispatchTo = 0;
    ControlHandle owner = 0;
    UINT_PTR systemId = 0;
    std::intptr_t userId = 0;
    std::intptr_t value = 0;
    bool fast = false;
};

// The table is a function-local static, so it exists on first use whatever the order of static
// initialisation. Every control in the process shares it.
std::vector<TimerRecord>& Timers() {
    static std::vector<TimerRecord> timers;
    return timers;
}

// g_outline makes Redraw and FadeIn frame each control in black. g_cursorKept stops kMouseLeave
// from resetting the host's cursor. g_animationFrameMs is the minimum gap that AnimationFrameDue
// enforces; 0 lets every call through.
bool g_outline = false;
bool g_cursorKept = false;
int g_animationFrameMs = 40;

// A window-less SetTimer callback, so only the system id identifies the timer. Exceptions are
// swallowed so they never unwind into the system's message dispatch.
void CALLBACK SharedTimerProcedure(HWND, UINT, UINT_PTR systemId, DWORD) {
    try {
        DispatchControlTimer(systemId, false);
    } catch (...) {
    }
}

// Multimedia timers call back on the system's timer thread; controls belong to the UI thread, so the tick is
// posted to a message-only window there and dispatched from it.
constexpr UINT kFastTickMessage = WM_APP + 0x51;
// Created on first use by FastTimerWindow and shared by every fast timer.
HWND g_fastTimerWindow = nullptr;

LRESULT CALLBACK FastTimerWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kFastTickMessage) {
        try {
            // wParam is the multimedia timer id that FastTimerCallback posted.
            DispatchControlTimer(static_cast<UINT_PTR>(wParam), true);
        } catch (...) {
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The message-only window is created once. If creation fails, the result is null and the next call
// tries again; a repeated RegisterClassExW failure is ignored.
HWND FastTimerWindow() {
    if (!g_fastTimerWindow) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = FastTimerWindowProcedure;
        wc.lpszClassName = L"Quillet.FastTimerSink";
        RegisterClassExW(&wc);
        g_fastTimerWindow = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    }
    return g_fastTimerWindow;
}

// This runs on the multimedia timer thread, so it only posts; dwUser is the sink window that
// StartFastTimer passed in.
void CALLBACK FastTimerCallback(UINT systemId, UINT, DWORD_PTR window, DWORD_PTR, DWORD_PTR) {
    PostMessageW(reinterpret_cast<HWND>(window), kFastTickMessage, systemId, 0);
}

// A record must be stopped by the API that started it: timeKillEvent for fast timers, KillTimer
// otherwise.
void KillSystemTimer(const TimerRecord& r) {
    if (r.fast)
        timeKillEvent(static_cast<UINT>(r.systemId));
    else
        KillTimer(nullptr, r.systemId);
}

// Rectangles are treated as half-open. Example: {0,0,10,10} and {5,5,10,10} give {5,5,5,5};
// {0,0,10,10} and {10,0,5,5} only touch, so out becomes empty and the result is false.
bool Intersect(const UiRect& a, const UiRect& b, UiRect* out) {
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top) {
        *out = {};
        return false;
    }
    *out = {left, top, right - left, bottom - top};
    return true;
}

HDC HostDc(HWND host, const char* property) { return reinterpret_cast<HDC>(GetUiProperty(host, property)); }

// Queued GDI+ drawing on the host's graphics and the GDI batch are flushed, so they land before
// the raw BitBlt that follows.
void FlushHost(HWND host) {
    if (auto* g = reinterpret_cast<Gdiplus::GpGraphics*>(GetUiProperty(host, WindowProperty::kMainGraphics)))
        gdip::GdipFlush(g, Gdiplus::FlushIntentionSync);
    GdiFlush();
}

}  // namespace

// Both the id and the kind must match, because SetTimer and timeSetEvent number their timers
// separately. The search returns right after sending, so it never goes on walking a table the
// handler may have changed.
void DispatchControlTimer(UINT_PTR systemId, bool fast) {
    for (const TimerRecord& r : Timers())
        if (r.systemId == systemId && r.fast == fast) {
            const TimerRecord copy = r;  // the handler may change the table
            SendUiEvent(copy.dispatchTo, UiEvent::kTimer, copy.userId, copy.value);
            return;
        }
    // Nobody owns it any more (the record was replaced or its control destroyed): stop it.
    if (fast)
        timeKillEvent(static_cast<UINT>(systemId));
    else
        KillTimer(nullptr, systemId);
}

// Returns 0 when this control has no such timer.
UINT_PTR ControlTimerSystemId(ControlHandle control, std::intptr_t id, bool fast) {
    for (const TimerRecord& r : Timers())
        if (r.owner == control && r.userId == id && r.fast == fast) return r.systemId;
    return 0;
}

// Counts ordinary and fast timers together.
int ControlTimerCount(ControlHandle control) {
    return static_cast<int>(std::count_if(Timers().begin(), Timers().end(),
                                          [&](const TimerRecord& r) { return r.owner == control; }));
}

// Handles of 0 or below are never looked up. Objects that are not SkinControls, such as windows,
// give null.
SkinControl* FindControl(ControlHandle handle) {
    return handle > 0 ? dynamic_cast<SkinControl*>(FindUiObject(handle)) : nullptr;
}

bool SkinControl::OutlineSwitch(std::optional<bool> on) {
    if (on) g_outline = *on;
    return g_outline;
}

bool SkinControl::CursorKeptSwitch(std::optional<bool> on) {
    if (on) g_cursorKept = *on;
    return g_cursorKept;
}

// Negative values are stored as 0, which turns the throttle off.
int SkinControl::AnimationFrameMs(std::optional<int> ms) {
    if (ms) g_animationFrameMs = std::max(0, *ms);
    return g_animationFrameMs;
}

// Example with 40 ms: lastFrame 1000 and now 1030 give false and leave lastFrame alone; now 1040
// gives true and sets lastFrame to 1040.
bool SkinControl::AnimationFrameDue(unsigned long long& lastFrame) {
    const ULONGLONG now = GetTickCount64();
    if (g_animationFrameMs > 0 && now - lastFrame < static_cast<ULONGLONG>(g_animationFrameMs)) return false;
    lastFrame = now;
    return true;
}

// ---- [SECTION] life ---------------------------------------------------------------------------------------

SkinControl::SkinControl() = default;

SkinControl::~SkinControl() {
    // A control object that goes before its window takes itself out of the list and the timer table.
    if (created_) {
        // Find returns 0 when the object is not listed; list positions start at 1.
        if (int position = Objects().Find(ObjectId())) Objects().Remove(position);
    }
}

// Fails when the control is already created, or when the parent is unknown or not in the object
// list. The order matters. The control is inserted into the list before kCreated so handlers can
// find it, and blendSource_ points at the new surface. kGeometry runs last and works out
// windowRect and clipRect from the bounds just stored.
bool SkinControl::Attach(UiObjectId parent, UiRect bounds, const std::wstring& text, bool focusable, bool visible,
                         bool disabled) {
    if (created_) return false;
    UiObject* p = FindUiObject(parent);
    if (!p || Objects().Find(parent) == 0) return false;
    const UiObjectId handle = Register(false);
    ui.host = p->ui.host;
    ui.parent = parent;
    bounds_ = bounds;
    ui.visible = visible;
    ui.disabled = disabled;
    transparency_ = 0;
    blendSource_ = nullptr;
    text_ = text;
    ui.leftHeld = ui.rightHeld = false;
    // A nested control sits one level below its parent.
    ui.level = p->ui.level + 1;
    ui.focusable = focusable;
    handler_ = nullptr;
    // If the surface cannot be made, surface_.valid() stays false and Redraw does nothing.
    surface_ = Surface::Create(bounds.width, bounds.height);
    created_ = true;
    Objects().InsertControl(handle, parent);
    blendSource_ = surface_.dc();
    EventMethod(UiEvent::kCreated, 0, 0);
    EventMethod(UiEvent::kGeometry, 0, 0);
    return true;
}

// Only takes the control out of the list. Its fields are cleared in EventMethod's kRemoved branch,
// through ResetFields.
void SkinControl::Destroy() {
    if (!created_) return;
    if (int position = Objects().Find(ObjectId())) Objects().Remove(position);
}

// Every field returns to its default and created_ becomes false, so Attach can be called on the
// object again. Unregister comes last, after everything that still needs ObjectId().
void SkinControl::ResetFields() {
    // The timers first: a tick must never reach a control whose surfaces are gone.
    const ControlHandle handle = ObjectId();
    auto& timers = Timers();
    // erase returns the next element, so the loop goes on without skipping a record.
    for (auto it = timers.begin(); it != timers.end();) {
        if (it->owner == handle || it->dispatchTo == handle) {
            KillSystemTimer(*it);
            it = timers.erase(it);
        } else {
            ++it;
        }
    }
    HWND host = HostWindow();
    // Any host property that still points at this control is cleared. If it held the mouse
    // capture, the Win32 capture is released too.
    for (const char* name : {WindowProperty::kFocus, WindowProperty::kMouseOn, WindowProperty::kMouseCapture})
        if (GetUiProperty(host, name) == handle) {
            SetUiProperty(host, name, 0);
            if (name == WindowProperty::kMouseCapture) ReleaseCapture();
        }
    tooltip_.Hide();
    surface_.Release();
    fadeA_.Release();
    fadeB_.Release();
    ui = {};
    bounds_ = {};
    clipInParent_ = {};
    transparency_ = 0;
    blendSource_ = nullptr;
    text_.clear();
    handler_ = nullptr;
    created_ = false;
    tagText_.clear();
    tagValue_ = 0;
    eventOwner_ = 0;
    fadeLevel_ = 0;
    fading_ = false;
    fadeOutValue_ = 0;
    fadeKeep_ = 0;
    mouseHeld_ = false;
    Unregister();
}

// Does nothing when the control isn't created, the parent is unknown, or the control is asked to
// become its own parent.
void SkinControl::SetParent(UiObjectId parent) {
    UiObject* p = FindUiObject(parent);
    if (!created_ || !p || parent == ObjectId()) return;
    const int position = Objects().Find(ObjectId());
    const int start = Objects().SubtreeStart(position);
    // A subtree occupies positions SubtreeStart..position, with the nested controls before the
    // control itself. Example: a control at 7 whose subtree starts at 4 moves positions 4 to 7.
    // The ids are copied before MoveUnder reorders the list.
    std::vector<UiObjectId> moved(Objects().Entries().begin() + (start - 1), Objects().Entries().begin() + position);
    ui.parent = parent;
    if (!Objects().MoveUnder(ObjectId(), parent)) return;
    // The moved controls may now live in another host window, so each one takes the new host and
    // receives kHostChanged.
    for (UiObjectId id : moved) {
        if (UiObject* o = FindUiObject(id)) o->ui.host = p->ui.host;
        SendUiEvent(id, UiEvent::kHostChanged, reinterpret_cast<std::intptr_t>(p->ui.host));
    }
    EventMethod(UiEvent::kGeometry, 0, 0);
    EventMethod(UiEvent::kParentChanged, parent, 0);
}

// Always gives the host window keyboard focus, but returns false when this control already had the
// focus property. Otherwise this control gets kGotFocus, then the property, and then the previous
// holder gets kLostFocus with this id.
bool SkinControl::SetFocus() {
    HWND host = HostWindow();
    if (!created_ || !host) return false;
    ::SetFocus(host);
    const ControlHandle previous = static_cast<ControlHandle>(GetUiProperty(host, WindowProperty::kFocus));
    if (previous == ObjectId()) return false;
    EventMethod(UiEvent::kGotFocus, 0, 0);
    SetUiProperty(host, WindowProperty::kFocus, ObjectId());
    SendUiEvent(previous, UiEvent::kLostFocus, ObjectId());
    return true;
}

bool SkinControl::Focusable(std::optional<bool> on) {
    if (on) ui.focusable = *on;
    return ui.focusable;
}

// ---- [SECTION] text ---------------------------------------------------------------------------------------

void SkinControl::SetWideText(const std::wstring& text) {
    text_ = text;
    // Every text change reaches OnTextChanged through kTextChanged.
    EventMethod(UiEvent::kTextChanged, 0, 0);
}

void SkinControl::SetText(std::string_view text) { SetWideText(WideFromText(text)); }

// Reads little-endian pairs: bytes 0x41 0x00 become L'A'. An odd last byte is dropped.
void SkinControl::SetTextBytes(const ByteSet& utf16le) {
    std::wstring wide;
    for (size_t i = 0; i + 1 < utf16le.size(); i += 2)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(utf16le[i]) |
                                            (static_cast<unsigned char>(utf16le[i + 1]) << 8)));
    SetWideText(wide);
}

std::wstring SkinControl::WideText() const { return text_; }
std::string SkinControl::Text() const { return TextFromWide(WideText()); }

// The inverse of SetTextBytes: two bytes per UTF-16 unit, low byte first.
ByteSet SkinControl::TextBytes() const {
    const std::wstring wide = WideText();
    ByteSet out;
    for (wchar_t c : wide) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return out;
}

// Counts UTF-16 units, not characters.
int SkinControl::TextLength() const { return static_cast<int>(WideText().size()); }

// A part that is left out keeps its old value.
void SkinControl::SetTag(std::optional<std::string> text, std::optional<std::intptr_t> value) {
    if (text) tagText_ = *text;
    if (value) tagValue_ = *value;
}

void SkinControl::GetTag(std::string* text, std::intptr_t* value) const {
    if (text) *text = tagText_;
    if (value) *value = tagValue_;
}

std::string SkinControl::Tooltip(std::optional<std::string> text) {
    // Over the control's area in the host's client coordinates (nested controls included).
    if (text) tooltip_.Show(HostWindow(), *text, ui.windowRect);
    // Returns the text currently shown, whether or not a new one was given.
    return tooltip_.Text();
}

// 0 when the control is not listed.
int SkinControl::ListIndex() const { return Objects().Find(ObjectId()); }

// ---- [SECTION] timers -------------------------------------------------------------------------------------

bool SkinControl::StartTimer(std::intptr_t id, int intervalMs, std::intptr_t value) {
    if (!created_) return false;
    // A record of this control and id is replaced; its old system timer is left to find no record on its
    // next tick, which kills it.
    const UINT_PTR systemId = SetTimer(nullptr, 0, static_cast<UINT>(std::max(1, intervalMs)), SharedTimerProcedure);
    if (!systemId) return false;
    // A control's own timers are both dispatched to it and owned by it.
    TimerRecord record{ObjectId(), ObjectId(), systemId, id, value, false};
    for (TimerRecord& r : Timers())
        if (r.owner == ObjectId() && r.userId == id && !r.fast) {
            r = record;
            return true;
        }
    Timers().push_back(record);
    return true;
}

bool SkinControl::StartFastTimer(std::intptr_t id, int intervalMs, std::intptr_t value) {
    if (!created_) return false;
    HWND sink = FastTimerWindow();
    if (!sink) return false;
    // TIME_PERIODIC makes the event repeat until timeKillEvent; the resolution argument 0 asks for
    // the finest the system gives. The sink window travels as dwUser.
    const UINT systemId = timeSetEvent(static_cast<UINT>(std::max(1, intervalMs)), 0, FastTimerCallback,
                                       reinterpret_cast<DWORD_PTR>(sink), TIME_PERIODIC);
    if (!systemId) return false;
    TimerRecord record{ObjectId(), ObjectId(), systemId, id, value, true};
    for (TimerRecord& r : Timers())
        if (r.owner == ObjectId() && r.userId == id && r.fast) {
            r = record;
            return true;
        }
    Timers().push_back(record);
    return true;
}

// Stops only the first ordinary timer with this id; fast timers with the same id keep running. An
// unknown id does nothing.
void SkinControl::StopTimer(std::intptr_t id) {
    auto& timers = Timers();
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->owner == ObjectId() && it->userId == id && !it->fast) {
            KillSystemTimer(*it);
            timers.erase(it);
            return;
        }
}

void SkinControl::StopFastTimer(std::intptr_t id) {
    auto& timers = Timers();
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->owner == ObjectId() && it->userId == id && it->fast) {
            KillSystemTimer(*it);
            timers.erase(it);
            return;
        }
}

// ---- [SECTION] drawing and composing ----------------------------------------------------------------------

bool SkinControl::IsShown() const { return created_ && IsShownObject(ObjectId()); }
bool SkinControl::IsDisabled() const { return created_ && IsDisabledObject(ObjectId()); }

// Does nothing while the control is hidden or has no surface. The surface is cleared to fully
// transparent before Paint, so areas left unpainted let what lies beneath show through.
// Redraw(false) repaints without putting the result on the host.
void SkinControl::Redraw(std::optional<bool> compose) {
    if (!IsShown() || !surface_.valid()) return;
    Gdiplus::GpGraphics* g = surface_.graphics();
    gdip::GdipGraphicsClear(g, 0);
    Paint(g);
    if (g_outline) DrawRect(g, 0xFF000000u, 0, 0, bounds_.width - 1, bounds_.height - 1);
    surface_.Flush();
    if (compose.value_or(true)) Compose(surface_.dc());
}

void SkinControl::BlendObjectsOver(UiRect area, HDC target, bool includeSelf) {
    HWND host = HostWindow();
    // The host window's own list entry; the controls it contains come before it in the list.
    const int windowPosition = Objects().Find(static_cast<UiObjectId>(GetUiProperty(host, WindowProperty::kObjectId)));
    if (windowPosition == 0) return;
    // Without this control, its nested controls go too: they are about to move with it (or vanish with it),
    // and restoring them at their old place would leave a copy of them behind.
    const int self = includeSelf ? 0 : Objects().Find(ObjectId());
    // Example: the control at 9 with a subtree starting at 6 leaves out positions 6 to 8 and,
    // through the object == this test, 9 as well.
    const int nestedFrom = self ? Objects().SubtreeStart(self) : 0;
    // From the window's own position towards position 1: bottom-most first, so every object lands in its
    // stacking order.
    for (int i = windowPosition - 1; i >= 1; --i) {
        SkinControl* object = FindControl(Objects().At(i));
        if (!object) {
            UiObject* other = FindUiObject(Objects().At(i));
            // An entry belonging to another host ends the run of this window's objects.
            if (!other || other->ui.host != host) break;
            continue;
        }
        if (object->HostWindow() != host) break;
        if (object == this && !includeSelf) continue;
        if (self && i >= nestedFrom && i < self) continue;
        // blendSource_ is null until Attach sets it.
        if (!object->IsShown() || !object->blendSource_) continue;
        UiRect part;
        if (!Intersect(object->ui.clipRect, area, &part)) continue;
        object->surface_.Flush();
        if (object->fading_) {
            object->fadeB_.Flush();
            object->fadeA_.Flush();
        }
        // The part's place inside the object's own surface.
        const UiRect source{part.x - object->ui.windowRect.x, part.y - object->ui.windowRect.y, part.width, part.height};
        // Opacity is the inverse of transparency: a transparency of 55 blends at 200.
        AlphaBlendDc(target, part, object->blendSource_, source,
                     static_cast<std::uint8_t>(255 - std::clamp(object->transparency_, 0, 255)), true);
    }
}

// Does nothing without the host's main DC. source is this control's picture for this pass: a fade
// frame, or the surface when source is null. It stays in blendSource_ afterwards, so later
// recomposes by other controls and kSurfacesRebuilt show the same frame until EndFade resets it.
void SkinControl::Compose(HDC source) {
    HWND host = HostWindow();
    HDC main = HostDc(host, WindowProperty::kMainDc);
    HDC background = HostDc(host, WindowProperty::kBackgroundDc);
    if (!created_ || !main) return;
    FlushHost(host);
    const UiRect& clip = ui.clipRect;
    // The host's background is copied under the clip first, so the blend starts from a clean area
    // instead of piling onto the old pixels.
    if (background && clip.width > 0 && clip.height > 0)
        BitBlt(main, clip.x, clip.y, clip.width, clip.height, background, clip.x, clip.y, SRCCOPY);
    blendSource_ = source ? source : surface_.dc();
    BlendObjectsOver(clip, main, true);
}

void SkinControl::UpdateHost() {
    HWND host = HostWindow();
    if (!created_ || !host) return;
    UiRect rect = ui.windowRect;
    // SendMessage is synchronous, so the pointer to the local rect is still valid while the host
    // reads it.
    SendMessageW(host, UpdateRectMessage(), 0, reinterpret_cast<LPARAM>(&rect));
}

void SkinControl::Refresh() {
    Redraw();
    UpdateHost();
}

// Showing the control repaints the surface without composing, so the one Compose that follows uses
// the fresh picture. In both directions the area is recomposed and presented.
bool SkinControl::Visible(std::optional<bool> show) {
    if (show && created_) {
        ui.visible = *show;
        EventMethod(UiEvent::kShown, *show ? 1 : 0, 0);
        if (*show) Redraw(false);
        Compose(surface_.dc());
        UpdateHost();
    }
    return ui.visible;
}

bool SkinControl::Disabled(std::optional<bool> disable) {
    if (disable && created_) {
        ui.disabled = *disable;
        // kEnabled carries the inverse of the argument: 1 means enabled.
        EventMethod(UiEvent::kEnabled, *disable ? 0 : 1, 0);
        Refresh();
    }
    return ui.disabled;
}

// The old handler is moved out and returned to the caller.
EventHandler SkinControl::SetEventHandler(EventHandler handler) {
    EventHandler previous = std::move(handler_);
    handler_ = std::move(handler);
    return previous;
}

std::intptr_t SkinControl::FireEvent(int code, std::intptr_t p1, std::intptr_t p2, std::intptr_t p3, std::intptr_t p4,
                                     std::intptr_t p5) {
    if (eventOwner_ != 0) {
        // Only the code and the first two values travel to the owner.
        ControlEventRecord passed{code, p1, p2, 0, 0, 0};
        SendUiEvent(eventOwner_, UiEvent::kChildEvent, ObjectId(), reinterpret_cast<std::intptr_t>(&passed));
    }
    if (handler_) {
        EventHandler handler = handler_;  // the handler may replace itself
        return handler(HostWindow(), ObjectId(), code, p1, p2, p3, p4, p5);
    }
    return 0;
}

int SkinControl::Transparency(std::optional<int> value, bool update) {
    // Out-of-range values are clamped: 300 becomes 255. update only asks the host to present;
    // nothing is recomposed here.
    if (value) transparency_ = std::clamp(*value, 0, 255);
    if (update) UpdateHost();
    return transparency_;
}

bool SkinControl::IsHot() const {
    return created_ && GetUiProperty(HostWindow(), WindowProperty::kMouseOn) == ObjectId();
}

bool SkinControl::HasFocus() const {
    HWND host = HostWindow();
    // True only when the host window has the system focus and this control holds the host's focus
    // property.
    return created_ && host && GetFocus() == host && GetUiProperty(host, WindowProperty::kFocus) == ObjectId();
}

void SkinControl::CaptureMouse() {
    if (!created_) return;
    // The property names the control that gets captured input; the Win32 capture itself goes to
    // the host window.
    SetUiProperty(HostWindow(), WindowProperty::kMouseCapture, ObjectId());
    SetCapture(HostWindow());
}

void SkinControl::ReleaseMouse() {
    if (!created_) return;
    SetUiProperty(HostWindow(), WindowProperty::kMouseCapture, 0);
    ReleaseCapture();
}

// Like Compose, except this control and its nested controls are left out. Move uses it to clear
// the old place before the bounds change.
void SkinControl::UncoverArea(UiRect area) {
    HWND host = HostWindow();
    HDC main = HostDc(host, WindowProperty::kMainDc);
    HDC background = HostDc(host, WindowProperty::kBackgroundDc);
    if (!main || area.width <= 0 || area.height <= 0) return;
    FlushHost(host);
    if (background) BitBlt(main, area.x, area.y, area.width, area.height, background, area.x, area.y, SRCCOPY);
    BlendObjectsOver(area, main, false);
}

bool SkinControl::Move(std::optional<int> x, std::optional<int> y, std::optional<int> width, std::optional<int> height) {
    if (!created_) return false;
    // An omitted value keeps its current one. An unchanged rectangle returns false, with nothing
    // uncovered or redrawn.
    const UiRect to{x.value_or(bounds_.x), y.value_or(bounds_.y), width.value_or(bounds_.width),
                    height.value_or(bounds_.height)};
    if (to == bounds_) return false;
    const bool sized = to.width != bounds_.width || to.height != bounds_.height;
    const bool moved = to.x != bounds_.x || to.y != bounds_.y;
    UncoverArea(ui.clipRect);
    // After a size change the old surfaces no longer fit. Both fade timers are stopped and the
    // surface is remade; the fade surfaces are made again on the next fade.
    if (sized) {
        surface_.Release();
        fadeA_.Release();
        fadeB_.Release();
        fading_ = false;
        StopTimer(-1);
        StopTimer(-2);
        surface_ = Surface::Create(to.width, to.height);
        blendSource_ = surface_.dc();
    }
    bounds_ = to;
    if (sized) EventMethod(UiEvent::kResized, 0, 0);
    if (moved) EventMethod(UiEvent::kMoved, 0, 0);
    EventMethod(UiEvent::kGeometry, 0, 0);
    // Redraw composes at the new clip that kGeometry has just worked out.
    Redraw();
    return true;
}

// Example: a parent at windowRect {100,50,…} and bounds {10,5,40,20} give windowRect
// {110,55,40,20}. Its clip is then cut to the parent's visible clip, and it becomes empty when the
// two don't overlap. A control placed directly in a window uses its bounds for both.
void SkinControl::ComputeGeometry() {
    UiObject* parent = FindUiObject(ui.parent);
    const bool inControl = parent && !parent->IsWindowObject();
    const UiRect origin = inControl ? parent->ui.windowRect : UiRect{};
    ui.windowRect = {bounds_.x + origin.x, bounds_.y + origin.y, bounds_.width, bounds_.height};
    if (inControl) {
        // Placed by where the parent really is and cut to what of the parent can be seen.
        Intersect(ui.windowRect, parent->ui.clipRect, &ui.clipRect);
    } else {
        ui.clipRect = bounds_;
    }
    clipInParent_ = {ui.clipRect.x - origin.x, ui.clipRect.y - origin.y, ui.clipRect.width, ui.clipRect.height};
}

// ---- [SECTION] fades --------------------------------------------------------------------------------------

void SkinControl::FadeIn(int intervalMs, int stepPercent, int keep) {
    // With transition animations off, the control is simply refreshed. surface_ still holds the
    // old look; the new look is painted into fadeA_, and each tick of timer -1 blends the two into
    // fadeB_. The step percent travels as the timer's value. An interval or step of 0 or less
    // falls back to 10. A nonzero keep leaves the old picture fully opaque under the new one.
    if (!created_) return;
    if (!TransitionAnimations()) {
        Refresh();
        return;
    }
    if (!IsShown()) return;
    // The fade surfaces are made once and kept until a resize or ResetFields. If either cannot be
    // made, the change is shown at once.
    if (!fadeA_.valid()) fadeA_ = Surface::Create(bounds_.width, bounds_.height);
    if (!fadeB_.valid()) fadeB_ = Surface::Create(bounds_.width, bounds_.height);
    if (!fadeA_.valid() || !fadeB_.valid()) {
        Refresh();
        return;
    }
    if (fading_) {
        // The fade still running ends where it is: its blended frame becomes the starting picture.
        fadeB_.Flush();
        surface_.Flush();
        BitBlt(surface_.dc(), 0, 0, bounds_.width, bounds_.height, fadeB_.dc(), 0, 0, SRCCOPY);
        blendSource_ = surface_.dc();
    }
    gdip::GdipGraphicsClear(fadeA_.graphics(), 0);
    Paint(fadeA_.graphics());
    if (g_outline) DrawRect(fadeA_.graphics(), 0xFF000000u, 0, 0, bounds_.width - 1, bounds_.height - 1);
    fadeA_.Flush();
    fadeLevel_ = 0;
    fadeKeep_ = keep;
    fading_ = true;
    StartTimer(-1, intervalMs > 0 ? intervalMs : 10, stepPercent > 0 ? stepPercent : 10);
}

// fadeA_ starts fully transparent. On each tick of timer -2 it is handed to OnFadeOutFrame with
// the current level and value, so the subclass draws every frame.
void SkinControl::FadeOut(int intervalMs, int stepPercent, std::intptr_t value) {
    if (!created_ || !IsShown()) return;
    if (!fadeA_.valid()) fadeA_ = Surface::Create(bounds_.width, bounds_.height);
    if (!fadeB_.valid()) fadeB_ = Surface::Create(bounds_.width, bounds_.height);
    if (!fadeA_.valid() || !fadeB_.valid()) return;
    if (fading_) {
        fadeB_.Flush();
        BitBlt(surface_.dc(), 0, 0, bounds_.width, bounds_.height, fadeB_.dc(), 0, 0, SRCCOPY);
        blendSource_ = surface_.dc();
    }
    gdip::GdipGraphicsClear(fadeA_.graphics(), 0);
    fadeA_.Flush();
    fadeLevel_ = 0;
    fadeOutValue_ = value;
    fading_ = true;
    StartTimer(-2, intervalMs > 0 ? intervalMs : 10, stepPercent > 0 ? stepPercent : 10);
}

// The final picture in fadeA_ becomes the control's surface, and blendSource_ points back at it.
void SkinControl::EndFade() {
    fadeA_.Flush();
    surface_.Flush();
    BitBlt(surface_.dc(), 0, 0, bounds_.width, bounds_.height, fadeA_.dc(), 0, 0, SRCCOPY);
    blendSource_ = surface_.dc();
    fading_ = false;
}

void SkinControl::OnFadeTick(bool fadeIn, std::intptr_t step) {
    // A tick that arrives after the fade ended, or after the surfaces were released, just stops
    // its timer.
    if (!fading_ || !fadeA_.valid() || !fadeB_.valid()) {
        StopTimer(fadeIn ? -1 : -2);
        fading_ = false;
        return;
    }
    if (fadeIn) {
        // Each step's share is truncated on its own: 10 % steps go 25, 50, ..., 250 and then 255.
        fadeLevel_ = std::min(255, fadeLevel_ + static_cast<int>(static_cast<double>(step) * 2.55));
        gdip::GdipGraphicsClear(fadeB_.graphics(), 0);
        fadeB_.Flush();
        surface_.Flush();
        const UiRect all{0, 0, bounds_.width, bounds_.height};
        // The old picture fades from 255 - level towards 0 while the new one rises from 0, unless
        // keep holds the old picture at full opacity.
        AlphaBlendDc(fadeB_.dc(), all, surface_.dc(), all, static_cast<std::uint8_t>(fadeKeep_ ? 255 : 255 - fadeLevel_), true);
        AlphaBlendDc(fadeB_.dc(), all, fadeA_.dc(), all, static_cast<std::uint8_t>(fadeLevel_), true);
        Compose(fadeB_.dc());
        UpdateHost();
        if (fadeLevel_ >= 255) {
            StopTimer(-1);
            EndFade();
        }
    } else {
        // Each frame is drawn before the level rises. With 10 % steps the frames use levels 0, 25,
        // …, 250, 255, twelve in all, and the frame at 255 is shown before the fade ends.
        OnFadeOutFrame(fadeA_, fadeLevel_, fadeOutValue_);
        fadeA_.Flush();
        Compose(fadeA_.dc());
        UpdateHost();
        if (fadeLevel_ >= 255) {
            StopTimer(-2);
            EndFade();
            return;
        }
        fadeLevel_ = std::min(255, fadeLevel_ + static_cast<int>(static_cast<double>(step) * 2.55));
    }
}

// ---- [SECTION] the event method ---------------------------------------------------------------------------

std::intptr_t SkinControl::EventMethod(int code, std::intptr_t a, std::intptr_t b) {
    // Every hook runs inside the try, so one failing control cannot take down the window
    // procedure.
    try {
        switch (code) {
        case UiEvent::kCreated: OnCreated(); break;
        case UiEvent::kRemoved:
            // OnDestroy runs before ResetFields, so the subclass still sees its fields, surfaces
            // and timers.
            OnDestroy();
            ResetFields();
            break;
        case UiEvent::kGotFocus: OnGotFocus(static_cast<UiObjectId>(a)); break;
        case UiEvent::kLostFocus: OnLostFocus(static_cast<UiObjectId>(a)); break;
        case UiEvent::kShown: OnShow(a == 1); break;
        case UiEvent::kEnabled: OnEnable(a == 1); break;
        // The control's current picture, which may be a fade frame, is blended straight onto the
        // main DC without restoring the background first.
        case UiEvent::kSurfacesRebuilt:
            if (IsShown()) {
                HWND host = HostWindow();
                if (HDC main = HostDc(host, WindowProperty::kMainDc)) {
                    const UiRect& clip = ui.clipRect;
                    (fading_ ? fadeB_ : surface_).Flush();
                    AlphaBlendDc(main, clip, blendSource_,
                                 {clip.x - ui.windowRect.x, clip.y - ui.windowRect.y, clip.width, clip.height},
                                 static_cast<std::uint8_t>(255 - transparency_), true);
                }
            }
            break;
        case UiEvent::kMoved: OnMoved(); break;
        case UiEvent::kResized: OnResized(); break;
        case UiEvent::kTimer:
            // Ids -1 and -2 belong to the fades and never reach OnTimer.
            if (a == -1 || a == -2)
                OnFadeTick(a == -1, b);
            else
                OnTimer(a, b);
            break;
        case UiEvent::kChar:
            FireEvent(ControlEvent::kChar, a);
            OnChar(static_cast<int>(a));
            break;
        case UiEvent::kKeyDown:
            FireEvent(ControlEvent::kKeyDown, a);
            OnKeyDown(static_cast<int>(a));
            break;
        case UiEvent::kKeyUp:
            FireEvent(ControlEvent::kKeyUp, a);
            OnKeyUp(static_cast<int>(a));
            break;
        // For input, the handler and the owner hear the event before the subclass hook runs.
        case UiEvent::kLeftDown:
            mouseHeld_ = true;
            FireEvent(ControlEvent::kLeftDown, a);
            OnLeftDown(a);
            break;
        case UiEvent::kLeftUp:
            FireEvent(ControlEvent::kLeftUp, a);
            // mouseHeld_ is cleared after FireEvent but before OnLeftUp, so OnLeftUp already sees
            // the button as released.
            mouseHeld_ = false;
            OnLeftUp(a);
            break;
        case UiEvent::kLeftClick:
            FireEvent(ControlEvent::kLeftClick, a);
            OnLeftClick(a);
            break;
        case UiEvent::kLeftDoubleClick:
            FireEvent(ControlEvent::kLeftDoubleClick, a);
            OnLeftDoubleClick(a);
            break;
        case UiEvent::kRightDown:
            FireEvent(ControlEvent::kRightDown, a);
            OnRightDown(a);
            break;
        case UiEvent::kRightUp:
            FireEvent(ControlEvent::kRightUp, a);
            OnRightUp(a);
            break;
        case UiEvent::kRightClick:
            FireEvent(ControlEvent::kRightClick, a);
            OnRightClick(a);
            break;
        case UiEvent::kRightDoubleClick:
            FireEvent(ControlEvent::kRightDoubleClick, a);
            OnRightDoubleClick(a);
            break;
        case UiEvent::kWheel:
            FireEvent(ControlEvent::kWheel, a);
            OnWheel(static_cast<int>(a), static_cast<int>(b));
            break;
        // The only case that returns something other than 0.
        case UiEvent::kQueryParent: return ui.parent;
        case UiEvent::kParentChanged: OnParentChanged(static_cast<UiObjectId>(a)); break;
        case UiEvent::kMouseMove:
            FireEvent(ControlEvent::kMouseMove, a);
            // While the left button is held, the cursor is forced to the arrow on every move.
            if (mouseHeld_) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            OnMouseMove(a);
            break;
        case UiEvent::kMouseEnter:
            FireEvent(ControlEvent::kMouseEnter, 0);
            OnMouseEnter();
            break;
        case UiEvent::kMouseLeave: {
            FireEvent(ControlEvent::kMouseLeave, 0);
            // The host's class cursor goes back to the arrow unless CursorKeptSwitch was turned
            // on; the class is written only when it differs.
            if (!g_cursorKept && HostWindow()) {
                HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
                if (reinterpret_cast<HCURSOR>(GetClassLongPtrW(HostWindow(), GCLP_HCURSOR)) != arrow)
                    SetClassLongPtrW(HostWindow(), GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(arrow));
            }
            OnMouseLeave();
            break;
        }
        case UiEvent::kGeometry: {
            ComputeGeometry();
            // Nested controls recompute after their parent, because their rects are built from the
            // parent's.
            if (int position = Objects().Find(ObjectId())) Objects().SendToDescendants(position, UiEvent::kGeometry);
            break;
        }
        case UiEvent::kOtherMessage: OnOtherMessage(static_cast<UINT>(a), reinterpret_cast<LPARAM*>(b)); break;
        case UiEvent::kHostChanged: ui.host = reinterpret_cast<UiHost>(a); break;
        case UiEvent::kRelayout: Redraw(false); break;
        case UiEvent::kTextChanged: OnTextChanged(); break;
        case UiEvent::kChildEvent:
            // A null record is ignored.
            if (b) OnChildEvent(static_cast<ControlHandle>(a), *reinterpret_cast<const ControlEventRecord*>(b));
            break;
        default: break;
        }
    } catch (...) {
        // A failure inside one control must not take the window procedure (and the program) down.
    }
    return 0;
}
