// MenuPlacement — where the pop-up menus last went, shared by every menu of the process.
//
// Popping up a first-level menu remembers its place (x, width, the host window's x and y) so that a
// submenu opened from it later can be put beside it. The first-level items themselves write the submenu
// anchor: the `Top` of the item the mouse entered last, which is the height at which the submenu opens.
// UI thread only.
#pragma once

struct MenuPlacement {
    int rememberedX = 0;
    int rememberedWidth = 0;
    int rememberedHostX = 0;
    int rememberedY = 0;
    int submenuAnchorY = 0;
};

// The process's one record.
inline MenuPlacement& Menus() {
    static MenuPlacement placement;
    return placement;
}
