// SkinMenu — a skinned pop-up menu.
//
// The menu is an invisible control (parked at (-1000, -1000) on its parent) that owns a pop-up SkinWindow
// over a native window of one of the two menu classes; only the pop-up is ever seen. A menu object is
// built either as a first-level menu (`Create`) or as a submenu (`CreateSubmenu`), which opens beside the
// first-level menu popped up last. Items are menu-style buttons (26 pixels high), separators dark 2-pixel
// bars, laid out on a fixed grid under a narrow column at the left.
//
// A menu closes when it loses the keyboard focus (a click anywhere else), when an item is released over
// (the item reports it to the menu before the application hears the click), and on Escape. It opens at the
// place asked, flipped to the left or above the point when it would leave the screen, and kept inside the
// work area of the monitor it opens on.
//
// Positions are 1-based and count separators; at most kCapacity entries. An entry's controls are made when
// the entry is added.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "controls/SkinButton.h"
#include "controls/SkinControl.h"
#include "controls/SkinLabel.h"
#include "skin/SkinWindow.h"

namespace MenuEntryKind {
inline constexpr int kItem = 0;
inline constexpr int kSeparator = 1;
inline constexpr int kSubmenuItem = 2;  // opens the submenu (shows the arrow, keeps the submenu open)
inline constexpr int kDisabledItem = 3;
}  // namespace MenuEntryKind

class SkinMenu : public SkinControl {
public:
    static constexpr int kCapacity = 1000;
    static constexpr int kItemHeight = 26;

    SkinMenu();
    ~SkinMenu() override;

    // A first-level menu on `parent` (a window or a control; its host window hosts the menu). animate 1 fades
    // the pop-up in. False when this menu was created already.
    bool Create(UiObjectId parent, int animate = 0);
    bool CreateSubmenu(UiObjectId parent);
    // text: our text; icon: an encoded picture (empty: none). The ordinal is kept for callers' bookkeeping
    // only. Returns the entry's position (0 when the menu is full or not created).
    int AddItem(int ordinal, std::string_view text, std::optional<FontSpec> textStyle, std::string_view icon,
                std::intptr_t value, int kind, EventHandler handler);
    int AddSubmenuItem(int ordinal, std::string_view text, std::optional<FontSpec> textStyle, std::string_view icon,
                       std::intptr_t value, int kind, EventHandler handler);
    // Client coordinates of the menu's parent; omitted: just below and right of the pointer.
    void PopUp(std::optional<int> x = std::nullopt, std::optional<int> y = std::nullopt);
    void PopUpSubmenu();
    void SetItemText(int position, const std::wstring& text);
    [[nodiscard]] ControlHandle ItemHandle(int position) const;
    [[nodiscard]] ControlHandle SubmenuItemHandle(int position) const;
    [[nodiscard]] std::string ItemText(int position) const;
    [[nodiscard]] std::string SubmenuItemText(int position) const;
    void SetItemDisabled(int position, bool disabled);
    void SetSubmenuItemDisabled(int position, bool disabled);
    int SetItemsOwner(ControlHandle owner);
    int SetSubmenuItemsOwner(ControlHandle owner);
    // Closes the pop-up(s) (as choosing an item does).
    void Close();

    // ---- reading the state -----------------------------------------------------------------------------
    [[nodiscard]] bool IsOpen() const noexcept { return open_; }
    [[nodiscard]] bool IsSubmenu() const noexcept { return submenu_; }
    [[nodiscard]] int MenuWidth() const noexcept { return width_; }
    [[nodiscard]] int EntryCount() const noexcept { return entries_; }
    [[nodiscard]] int SeparatorCount() const noexcept { return separators_; }
    // The pop-up's height as laid out (the column's height).
    [[nodiscard]] int PopupHeight() const;
    [[nodiscard]] SkinWindow& PopupWindow() noexcept { return submenu_ ? submenuWindow_ : firstWindow_; }
    [[nodiscard]] SkinButton* Item(int position) const;
    [[nodiscard]] SkinLabel* Separator(int index) const;  // 1-based among separators

    void Paint(Gdiplus::GpGraphics*) override {}
    void OnChildEvent(ControlHandle source, const ControlEventRecord& event) override;
    void OnDestroy() override;

private:
    bool Build(UiObjectId parent, bool submenu, int animate);
    int Add(std::string_view text, std::optional<FontSpec> textStyle, std::string_view icon, int kind,
            EventHandler handler);
    void Show(std::optional<int> x, std::optional<int> y, bool asSubmenu);
    void ClosePopup(SkinWindow& window);

    bool submenu_ = false;
    SkinWindow firstWindow_;
    SkinWindow submenuWindow_;
    SkinLabel column_;
    std::array<std::unique_ptr<SkinButton>, kCapacity> items_;
    std::array<std::unique_ptr<SkinLabel>, kCapacity> separatorLabels_;
    int entries_ = 0;
    int separators_ = 0;
    int width_ = 0;
    int submenuWidth_ = 0;
    std::string lastText_;
    std::intptr_t lastValue_ = 0;
    int lastKind_ = 0;
    bool open_ = false;
};
