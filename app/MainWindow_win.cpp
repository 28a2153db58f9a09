#include "app/MainWindow.h"

#include <cstdio>

#include "app/TestLog.h"
#include "skin/BuiltinResource.h"
#include "skin/SkinImageSet.h"

namespace {

std::string T(const char* utf8) { return Utf8ToText(std::string_view(utf8)); }

// ARGB of a Windows colour with alpha 254, as the window's text colours are given.
ArgbColour Colour254(WinColour colour) { return ArgbFromColour(colour, 254); }

}  // namespace

void MainWindow::Show(SkinControl& control, std::string_view text) {
    control.SetText(text);
    control.Refresh();
}

bool MainWindow::Build(const Handlers& handlers, bool show) {
    const ArgbColour black = Colour254(0x000000), white = Colour254(0xFFFFFF), red = Colour254(0x0000FF);
    const FontSpec titleStyle = MakeFontSpec(0x1020, std::nullopt, 13);
    const FontSpec captionStyle = MakeFontSpec(0x1040, std::nullopt, std::nullopt, black, white);
    const FontSpec inputStyle = MakeFontSpec(0x1001, std::nullopt, std::nullopt, black, white);
    const FontSpec buttonStyle = MakeFontSpec(std::nullopt, std::nullopt, std::nullopt, black, white);
    const FontSpec statisticsStyle = MakeFontSpec(0x1020, std::nullopt, std::nullopt, black, white);
    const FontSpec statusStyle = MakeFontSpec(0x1040, std::nullopt, std::nullopt, black, red);
    const FontSpec columnStyle = MakeFontSpec(0x0220);

    // 1. The window, its icon, and its id as the parent of every control.
    SkinWindowOptions options;
    options.titleFont = titleStyle;
    options.title = L"Quillet";
    options.rect = UiRect{0, 0, 500, 350};
    options.style = 299;  // centred; close, minimise and skin title buttons
    options.followFocus = 1;
    options.background = ByteSet(BuiltinResource(kBackgroundResource));
    options.backgroundStyle = 2;
    if (!window.Create(options)) return false;
    window.SetIcon(ByteSet(BuiltinResource(kWindowIconResource)));
    id = window.Id();

    // 3. The controls, in the order they stack (later ones on top).
    strips[0].Create(id, {0, 40, 500, 60}, BuiltinResource(kBannerSlowResource), 0, 200);
    strips[1].Create(id, {0, 220, 500, 60}, BuiltinResource(kBannerFastResource), 0, 10);
    labels[0].Create(id, {30, 50, 50, 24}, T("地址："), LabelFrame::kRoundRect, captionStyle);
    edits[0].Create(id, {86, 50, 300, 24}, L"", inputStyle);
    buttons[0].Create(id, {400, 47, 60, 30}, T("解析"), buttonStyle, ButtonStyle::kRurorIR);
    buttons[0].SetEventHandler(handlers.controls);
    buttons[0].Tooltip(T("解析百度云内容"));
    labels[1].Create(id, {30, 80, 65, 24}, T("提取码："), LabelFrame::kRoundRect, captionStyle);
    edits[1].Create(id, {97, 80, 80, 24}, L"", inputStyle);
    edits[0].SetEventHandler(handlers.controls);
    edits[1].SetEventHandler(handlers.controls);
    progress.Create(id, {30, 317, 450, 24}, 100, 0, 0, "0%", 1, 2, ArgbFromColour(0xFFFFFF, 254),
                    ArgbFromColour(0xFF8800, 254));
    progress.SetEventHandler(handlers.controls);
    fileList.Create(id, {30, 108, 450, 200}, 0, 0, false, 3, true, ArgbFromColour(0xFF8800, 150),
                    ArgbFromColour(0xC080FF, 150), ArgbFromColour(0xFFFFFF, 100));
    fileList.InsertColumn(1, L"文件名", columnStyle, 100);
    fileList.InsertColumn(2, L"文件大小", columnStyle, 80);
    fileList.InsertColumn(3, L"下载地址", columnStyle, 250);
    fileList.SetEventHandler(handlers.controls);
    fileList.Refresh();

    // The context menu, hosted by the list; items tell the handler apart by position.
    SkinMenu& menu = menus[0];
    menu.Create(fileList.Handle(), 1);
    const FontSpec itemStyle = MakeFontSpec(0x1220);
    struct Entry {
        const char* text;
        std::string_view icon;
        int kind;
    };
    const Entry entries[] = {
        {"下载", kMenuDownloadResource, MenuEntryKind::kItem},   {"暂停", kMenuPauseResource, MenuEntryKind::kItem},
        {"继续", kMenuContinueResource, MenuEntryKind::kItem},   {"取消", kMenuCancelResource, MenuEntryKind::kItem},
        {"", {}, MenuEntryKind::kSeparator},                    {"新建", kMenuNewResource, MenuEntryKind::kItem},
        {"", {}, MenuEntryKind::kSeparator},                    {"重启程序", kMenuRestartResource, MenuEntryKind::kItem},
        {"", {}, MenuEntryKind::kSeparator},                    {"复制下载地址", {}, MenuEntryKind::kItem},
    };
    int ordinal = 0;
    for (const Entry& e : entries) {
        const bool separator = e.kind == MenuEntryKind::kSeparator;
        menu.AddItem(++ordinal, T(e.text), itemStyle, separator ? std::string_view() : BuiltinResource(e.icon), 0, e.kind,
                     separator ? EventHandler() : handlers.menu);
    }

    statsPanel.Create(id, {348, 122, 130, 188}, "", DefaultFontSpec(), CaptionPosition::kLeft, GroupBoxStyle::kRect, 2);
    const int rows[] = {5, 30, 57, 82, 108, 134, 159};
    const char* texts[] = {"速度：", "总大小：", "已下载：", "P2P：", "资源数：", "", ""};
    for (int i = 0; i < 7; ++i)
        labels[2 + i].Create(statsPanel.Handle(), {5, rows[i], 120, 24}, T(texts[i]), LabelFrame::kRoundRect,
                             statisticsStyle);
    labels[9].Create(id, {210, 80, 120, 24}, T("[ 初始化完毕 ]"), LabelFrame::kRoundRect, statusStyle);
    flip.Create(id, {300, 0, 70, 29}, DecodeImage(BuiltinResource(kFlipFrontResource)),
                DecodeImage(BuiltinResource(kFlipBackResource)), 0, 1);

    // 4. The engine, once the window's controls exist.
    if (handlers.initEngine) handlers.initEngine();

    // 5. The window's behaviour, then on screen.
    window.Draggable(true);
    window.SetShowEffect(6, 10);
    window.SetCloseEffect(9, 10);
    window.CornerRadius(5);
    window.Relayout();
    window.Layered(true);
    window.SetHooks(handlers.titleButton);
    if (TestLogEnabled()) {
        window.OnFirstFrame([] {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", MillisecondsSinceProcessStart());
            TestLog("first-frame", text);
        });
    }
    if (show) window.Show(true);
    return true;
}
