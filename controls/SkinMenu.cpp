/*
 * Builds a skinned pop-up menu as a layered, topmost native window that holds one button per item,
 * one thin label per separator, and a faint left column label sized to the pop-up's height. An
 * object is built once, either as a first-level menu or as a submenu. Add then grows the width and
 * height as entries arrive. Show places the window near the pointer, or beside the last
 * first-level menu, through the shared placement record from Menus(). First-level Show writes that
 * record and submenu Show reads it, so the first-level menu must pop up before its submenu. Most
 * item accessors split on submenu_: the first-level ones return nothing on a submenu, and the
 * submenu ones return nothing on a first-level menu.
 */
#include "controls/SkinMenu.h"

#include <algorithm>
#include <cmath>

#include "controls/MenuPlacement.h"
#include "skin/Toolkit.h"

namespace {

// The pop-up's height for n entries of which s are separators: items are 26 pixels, separators 3, with a
// few pixels of margin that depend on how the entries are mixed.
int PopupHeightFor(int n, int s) {
    // Worked values: 3 items and no separators give 83; 3 entries with 1 separator give 59; 5
    // entries with 2 separators give 88; 6 entries with 4 separators give 68.
    if (n < 4) return s == 0 ? 26 * n + 5 : 26 * n - 22 * s + 3;
    if (s <= 3) return 26 * n - 22 * s + 2;
    if (s == 4) return 26 * n - 22 * s;
    return 26 * n - 23 * s + 4;
}

// The work area of the monitor that holds the point (the whole screen when nothing better is known).
RECT WorkAreaAt(POINT p) {
    // The primary screen's size is the fallback for when the monitor lookup fails.
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // With MONITOR_DEFAULTTONEAREST, a point outside every monitor still maps to the nearest one.
    if (HMONITOR monitor = MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST); monitor && GetMonitorInfoW(monitor, &info))
        area = info.rcWork;
    return area;
}

}  // namespace

SkinMenu::SkinMenu() = default;

SkinMenu::~SkinMenu() { Destroy(); }

bool SkinMenu::Create(UiObjectId parent, int animate) { return Build(parent, false, animate); }
bool SkinMenu::CreateSubmenu(UiObjectId parent) { return Build(parent, true, 0); }

bool SkinMenu::Build(UiObjectId parent, bool submenu, int animate) {
    // A second build on the same object fails instead of rebuilding it.
    if (Created()) return false;
    // The control itself sits off-screen at zero size; the visible menu is the native window made
    // below, and Show moves this control only briefly to convert coordinates.
    if (!Attach(parent, {-1000, -1000, 0, 0}, L"", false, true, false)) return false;
    submenu_ = submenu;
    HWND native = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                  submenu ? kSubmenuClassName : kMenuClassName, submenu ? L"QeUI.menu1" : L"QeUI.menu",
                                  WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // First-level menus and submenus each keep their own SkinWindow member, chosen by the submenu
    // flag.
    SkinWindow& window = submenu ? submenuWindow_ : firstWindow_;
    SkinWindowOptions options;
    options.existing = native;
    options.style = 0;
    options.titleFont = DefaultFontSpec();
    options.background = ByteSet();
    options.backgroundStyle = static_cast<int>(MakeArgb(255, 255, 255, 255));
    // On failure, the native window is destroyed and Destroy() undoes the attachment, so Build
    // returns false with nothing left half-built.
    if (!native || !window.Create(options)) {
        if (native) DestroyWindow(native);
        Destroy();
        return false;
    }
    // Escape closes the menu, as a user expects of any pop-up.
    window.SetHooks(std::nullopt, [this](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
        // Escape may arrive as a key-down or as a character, so both are caught; returning true
        // marks the message as handled.
        if ((message == WM_KEYDOWN && wParam == VK_ESCAPE) || (message == WM_CHAR && wParam == 27)) {
            Close();
            return true;
        }
        return false;
    });
    // Only animate == 1 sets a show effect here; submenus pass 0 and get their effect in Show,
    // from the side they open on.
    if (animate == 1) window.SetShowEffect(1, 10);
    window.SetAlpha(240);
    window.Layered(true);
    // The column starts with zero height; Add sets its height from PopupHeightFor, and PopupHeight
    // reads it back.
    column_.Create(window.Id(), {1, 1, 28, 0}, "", LabelFrame::kFaint);
    entries_ = separators_ = width_ = submenuWidth_ = 0;
    open_ = false;
    Redraw();
    return true;
}

void SkinMenu::OnDestroy() {
    // Children are released before the windows that host them.
    for (auto& item : items_) item.reset();
    for (auto& separator : separatorLabels_) separator.reset();
    column_.Destroy();
    if (firstWindow_.WindowHandle()) firstWindow_.Destroy();
    if (submenuWindow_.WindowHandle()) submenuWindow_.Destroy();
    entries_ = separators_ = width_ = submenuWidth_ = 0;
    open_ = false;
}

int SkinMenu::AddItem(int, std::string_view text, std::optional<FontSpec> textStyle, std::string_view icon,
                      std::intptr_t value, int kind, EventHandler handler) {
    // Refused on a submenu; the leading int parameter is ignored, and only the last added value is
    // kept in lastValue_.
    if (submenu_) return 0;
    lastValue_ = value;
    return Add(text, textStyle, icon, kind, std::move(handler));
}

int SkinMenu::AddSubmenuItem(int, std::string_view text, std::optional<FontSpec> textStyle, std::string_view icon,
                             std::intptr_t value, int kind, EventHandler handler) {
    if (!submenu_) return 0;
    lastValue_ = value;
    const int position = Add(text, textStyle, icon, kind, std::move(handler));
    // Only submenus mirror the width into submenuWidth_, after every entry.
    submenuWidth_ = width_;
    return position;
}

int SkinMenu::Add(std::string_view text, std::optional<FontSpec> textStyle, std::string_view icon, int kind,
                  EventHandler handler) {
    SkinWindow& window = PopupWindow();
    // Returns 0 when the menu is not built or already holds kCapacity entries; nothing is counted
    // then.
    if (!Created() || !window.WindowHandle() || entries_ >= kCapacity) return 0;
    ++entries_;
    if (kind != MenuEntryKind::kItem && kind != MenuEntryKind::kSubmenuItem && kind != MenuEntryKind::kDisabledItem)
        separators_ += kind;
    lastText_ = std::string(text);
    lastKind_ = kind;
    // n counts every entry and s the separators, so n - s is the number of item rows that set the
    // control's height.
    const int n = entries_, s = separators_;

    // Wide enough for the longest text: 15.8 pixels a character and 50 for the icon column and margins.
    const int length = static_cast<int>(WideFromText(text).size());
    // The width only grows. For example, a 10-character text needs 158 pixels; if the width is
    // smaller, it becomes 208, and every existing item and separator is widened to match.
    if (width_ < static_cast<int>(15.8 * length)) {
        width_ = std::max(static_cast<int>(15.8 * length + 50), 100);
        for (auto& item : items_)
            if (item && item->Created()) item->Move(std::nullopt, std::nullopt, width_ - 4);
        for (auto& separator : separatorLabels_)
            if (separator && separator->Created()) separator->Move(std::nullopt, std::nullopt, width_ - 7);
    }
    Move(std::nullopt, std::nullopt, width_, kItemHeight * (n - s));
    // A hidden pop-up gets its size when it is shown; resizing it for every item added would lay it out
    // and draw it again each time.
    if (IsWindowVisible(window.WindowHandle()))
        MoveWindow(window.WindowHandle(), window.Left(), window.Top(), width_, kItemHeight * (n - s), FALSE);

    const FontSpec style = textStyle.value_or(MakeFontSpec());
    if (kind == MenuEntryKind::kItem || kind == MenuEntryKind::kSubmenuItem || kind == MenuEntryKind::kDisabledItem) {
        auto item = std::make_unique<SkinButton>();
        if (kind == MenuEntryKind::kSubmenuItem) item->SetMenuMode(kMenuModeSubmenu);
        // Each item sits below the earlier entries, with every separator before it taking 23
        // pixels less than an item slot.
        item->Create(window.Id(), {2, kItemHeight * (n - 1) - 23 * s + 2, width_ - 4, kItemHeight}, text, style,
                     submenu_ ? ButtonStyle::kSubmenuItem : ButtonStyle::kFirstLevelItem, 0, icon, true,
                     kind == MenuEntryKind::kDisabledItem);
        item->SetEventOwner(Handle());
        item->SetEventHandler(std::move(handler));
        items_[static_cast<size_t>(n - 1)] = std::move(item);
    } else if (kind == MenuEntryKind::kSeparator && s >= 1 && s <= kCapacity) {
        auto separator = std::make_unique<SkinLabel>();
        separator->Create(window.Id(), {4, kItemHeight * (n - s) + 3 * s, width_ - 7, 2}, text, LabelFrame::kDarkBar,
                          DefaultFontSpec());
        separatorLabels_[static_cast<size_t>(s - 1)] = std::move(separator);
    }
    // This is the height Show uses for the pop-up and for the flip and clamp to the screen.
    column_.Move(std::nullopt, std::nullopt, std::nullopt, PopupHeightFor(n, s));
    return n;
}

int SkinMenu::PopupHeight() const { return column_.Height(); }

SkinButton* SkinMenu::Item(int position) const {
    // Positions are 1-based; an out-of-range position, or a slot that holds a separator or
    // nothing, yields nullptr.
    return position >= 1 && position <= kCapacity ? items_[static_cast<size_t>(position - 1)].get() : nullptr;
}

SkinLabel* SkinMenu::Separator(int index) const {
    return index >= 1 && index <= kCapacity ? separatorLabels_[static_cast<size_t>(index - 1)].get() : nullptr;
}

void SkinMenu::PopUp(std::optional<int> x, std::optional<int> y) {
    // PopUp ignores submenus, and PopUpSubmenu below ignores first-level menus.
    if (submenu_ || !Created()) return;
    Show(x, y, false);
}

void SkinMenu::PopUpSubmenu() {
    if (!submenu_ || !Created()) return;
    Show(std::nullopt, std::nullopt, true);
}

void SkinMenu::Show(std::optional<int> x, std::optional<int> y, bool asSubmenu) {
    SkinWindow& window = PopupWindow();
    HWND popup = window.WindowHandle();
    if (!popup) return;
    for (auto& item : items_)
        if (item && item->Created()) item->Redraw();

    RECT host{};
    GetWindowRect(HostWindow(), &host);
    POINT cursor{};
    GetCursorPos(&cursor);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    // The window's own width is used when it has one; otherwise the width computed by Add is used.
    const int w = window.Width() > 0 ? window.Width() : width_;
    MenuPlacement& placement = Menus();
    int px, py;
    if (asSubmenu) {
        // Beside the first-level menu popped up last, on the side where there is room.
        if (placement.rememberedX + placement.rememberedHostX >= screenWidth - 2 * placement.rememberedWidth) {
            window.SetShowEffect(3, 10);
            px = placement.rememberedX - w;
        } else {
            window.SetShowEffect(2, 10);
            px = placement.rememberedX + placement.rememberedWidth;
        }
        py = placement.submenuAnchorY + placement.rememberedY;
    } else {
        // By default, the menu opens one pixel right of and below the pointer, in host-window
        // coordinates.
        px = x.value_or(cursor.x - host.left + 1);
        py = y.value_or(cursor.y - host.top + 1);
        if (cursor.x + w > screenWidth) px -= w;  // opens to the left of the pointer near the right edge
        // Opening a first-level menu clears submenuActive and records the x values that a later
        // submenu Show reads.
        MenuPopup().submenuActive = false;
        placement.rememberedX = px;
        placement.rememberedWidth = w;
        placement.rememberedHostX = host.left;
    }
    // The control is moved to the target point so that WindowRect plus the host's corner gives
    // screen coordinates.
    Move(px, py);
    if (window.IsAnimating()) window.StopAnimation();

    const int height = PopupHeight();
    int sx = host.left + WindowRect().x, sy = host.top + WindowRect().y;
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    // The menu flips above the point when it would reach the desktop's bottom; rememberedY is set
    // to match, so a submenu lines up with the flipped menu.
    if (sy + height >= desktop.bottom) {
        sy = sy - 5 - height;  // above the point when it would reach the bottom
        if (!asSubmenu) placement.rememberedY = py - window.Height() - 7;
    } else if (!asSubmenu) {
        placement.rememberedY = py - 2;
    }
    // Whatever the flips gave, the whole menu stays inside the work area of the monitor it opens on.
    const RECT area = WorkAreaAt(POINT{sx, sy});
    // The clamp uses width_, not w. For example, with a work area ending at 1920 and a 200-pixel
    // width, sx 1800 becomes 1720.
    sx = std::max<int>(area.left, std::min<int>(sx, area.right - width_));
    sy = std::max<int>(area.top, std::min<int>(sy, area.bottom - height));
    SetWindowPos(popup, HWND_TOPMOST, sx, sy, width_, height, 0);

    // The placeholder control goes back off-screen once the native window has been positioned.
    Move(-1000, -1000);
    ShowWindow(popup, SW_SHOW);
    open_ = true;
    for (auto& item : items_)
        if (item && item->Created()) item->Redraw();
    window.Redraw();
    // The pop-up owns the keyboard focus from now on, and closes itself when it loses it.
    for (auto& item : items_)
        if (item && item->Created()) {
            item->SetFocus();
            break;
        }
}

void SkinMenu::ClosePopup(SkinWindow& window) {
    if (!window.WindowHandle()) return;
    // The class procedure keeps the window alive through WM_CLOSE; the close or hide effect plays.
    SendMessageW(window.WindowHandle(), WM_CLOSE, 0, 0);
    window.Show(false);
}

void SkinMenu::Close() {
    // A first-level menu leaves its window open while a submenu is active; a submenu object closes
    // only its own window.
    if (!submenu_ && !MenuPopup().submenuActive) ClosePopup(firstWindow_);
    if (submenu_) ClosePopup(submenuWindow_);
    open_ = false;
}

void SkinMenu::OnChildEvent(ControlHandle, const ControlEventRecord& event) {
    // Releasing any item whose events come to this menu closes it.
    if (event.code == ControlEvent::kMenuItemReleased) Close();
}

void SkinMenu::SetItemText(int position, const std::wstring& text) {
    // Unlike the accessors below, this one makes no first-level or submenu distinction.
    if (SkinButton* item = Item(position); item && item->Created()) {
        item->SetWideText(text);
        item->Refresh();
    }
}

ControlHandle SkinMenu::ItemHandle(int position) const {
    // Returns 0 when called on the wrong kind of menu or when no item is at that position.
    SkinButton* item = submenu_ ? nullptr : Item(position);
    return item ? item->Handle() : 0;
}

ControlHandle SkinMenu::SubmenuItemHandle(int position) const {
    SkinButton* item = submenu_ ? Item(position) : nullptr;
    return item ? item->Handle() : 0;
}

std::string SkinMenu::ItemText(int position) const {
    SkinButton* item = submenu_ ? nullptr : Item(position);
    return item ? item->Text() : std::string();
}

std::string SkinMenu::SubmenuItemText(int position) const {
    SkinButton* item = submenu_ ? Item(position) : nullptr;
    return item ? item->Text() : std::string();
}

void SkinMenu::SetItemDisabled(int position, bool disabled) {
    if (SkinButton* item = submenu_ ? nullptr : Item(position)) item->Disabled(disabled);
}

void SkinMenu::SetSubmenuItemDisabled(int position, bool disabled) {
    if (SkinButton* item = submenu_ ? Item(position) : nullptr) item->Disabled(disabled);
}

int SkinMenu::SetItemsOwner(ControlHandle owner) {
    if (!submenu_)
        for (auto& item : items_)
            if (item) item->SetEventOwner(owner);
    // Always reports kCapacity, however many items exist, and changes nothing when called on a
    // submenu.
    return kCapacity;
}

int SkinMenu::SetSubmenuItemsOwner(ControlHandle owner) {
    // The counterpart of SetItemsOwner: it acts only on a submenu and also reports kCapacity.
    if (submenu_)
        for (auto& item : items_)
            if (item) item->SetEventOwner(owner);
    return kCapacity;
}
