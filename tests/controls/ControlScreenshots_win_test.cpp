// Renderings of the buttons, labels and group boxes for people to look at, in both built-in skins, on a
// window with the program's background picture (so the translucent looks show what lies under them).
// Written into the build tree:
//   scripts/dev NAME win32 ControlScreenshots     then open <build>/screenshots/controls-*.png
#include <gtest/gtest.h>

#include <memory>

#include "controls/PictureStrip.h"
#include "controls/SkinButton.h"
#include "controls/SkinGroupBox.h"
#include "controls/SkinLabel.h"
#include "skin/BuiltinResource.h"
#include "skin/SkinImageSet.h"
#include "skin/Toolkit.h"
#include "tests/controls/PictureBytes_win.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

// One built-in skin to render, and the name its pictures are saved under.
struct Skin {
    std::string_view resource;
    const wchar_t* name;
};
// Each test renders the skins in this order, so in the joined picture the second skin comes first
// and the default skin second.
const Skin kSkins[] = {{kSecondSkinResource, L"second"}, {kDefaultSkinResource, L"default"}};  // default last

// These tests render through shared skin and menu pop-up state. Each test starts from the pop-up
// state as it was found and leaves the default skin loaded.
class ControlScreenshots : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }
    void SetUp() override { savedMenus_ = MenuPopup(); }
    void TearDown() override {
        LoadSkin(BuiltinResource(kDefaultSkinResource));
        MenuPopup() = savedMenus_;
    }
    // The menu pop-up state as it was found, put back in TearDown.
    MenuPopupState savedMenus_;
};

// A shown window with the program's background picture, stretched over it as the main window does.
SkinWindowOptions PictureWindow(const wchar_t* title, int width, int height) {
    SkinWindowOptions o;
    o.rect = UiRect{60, 60, width, height};
    o.style = WindowStyle::kCloseButton | WindowStyle::kMinimiseButton;
    o.title = title;
    o.followFocus = 1;
    o.background = ByteSet(BuiltinResource(kBackgroundResource));
    return o;
}

// Sets 26-pixel background margins on every side, rebuilds and redraws with them, and rounds the
// corners to 5. It then pumps messages so that whatever these calls queued is handled before any
// control is added.
void Settle(TestWindow& w) {
    w->SetBackgroundMargins(26, 26, 26, 26);
    w->RebuildAndRedraw();
    w->CornerRadius(5, true);
    PumpMessages();
}

// Ticks while the control is still fading, for at most 40 ticks so that a fade that never ends
// cannot hold the test; the pictures then show each state's final look.
void EndFade(const SkinControl& c) {
    for (int i = 0; i < 40 && c.Fading(); ++i) TickControl(c.Handle(), -1);
}

// Black text at alpha 254 with a glow in `glow`, white unless another colour is given; `style` is
// passed on unchanged.
FontSpec TextStyle(std::uint32_t style, WinColour glow = 0xFFFFFF) {
    return MakeFontSpec(style, std::nullopt, std::nullopt, ArgbFromColour(0, 254), ArgbFromColour(glow, 254));
}

// The flat style takes its icon as two 17 x 17 pictures two pixels apart: the normal one, then the one
// shown under the mouse (here the same picture a little brighter).
std::string FlatIconStrip() {
    // The strip is 36 x 17: the icon at x 0, a 2-pixel gap, then its brighter copy at x 19.
    UniqueGpBitmap icon = DecodeImage(BuiltinResource(kMenuDownloadResource));
    UniqueGpBitmap strip;
    UniqueGpGraphics g;
    // Either failure returns an empty string, which the test's ASSERT_FALSE on the result stops
    // at.
    if (gdip::GdipCreateBitmapFromScan0(36, 17, 0, PixelFormat32bppARGB, nullptr, strip.put()) != Gdiplus::Ok ||
        gdip::GdipGetImageGraphicsContext(strip.get(), g.put()) != Gdiplus::Ok)
        return {};
    // Cleared to 0 so the gap and any transparent icon pixels stay transparent.
    gdip::GdipGraphicsClear(g.get(), 0);
    gdip::GdipDrawImageRectI(g.get(), icon.get(), 0, 0, 17, 17);
    UniqueGpImageAttributes brighter;
    gdip::GdipCreateImageAttributes(brighter.put());
    Gdiplus::ColorMatrix m{};
    // This builds an identity matrix whose translation row adds 0.18 to red, green and blue. A
    // channel at 0.5 becomes 0.68, a channel at 0.9 is capped at 1, and alpha is unchanged.
    for (int i = 0; i < 5; ++i) m.m[i][i] = 1.0f;
    for (int i = 0; i < 3; ++i) m.m[4][i] = 0.18f;
    gdip::GdipSetImageAttributesColorMatrix(brighter.get(), Gdiplus::ColorAdjustTypeDefault, TRUE, &m, nullptr,
                                            Gdiplus::ColorMatrixFlagsDefault);
    gdip::GdipDrawImageRectRectI(g.get(), icon.get(), 19, 0, 17, 17, 0, 0, 17, 17, Gdiplus::UnitPixel, brighter.get(),
                                 nullptr, nullptr);
    // Ends the drawing on the strip before it is encoded.
    g.reset();
    return PngBytes(strip.get());
}

TEST_F(ControlScreenshots, ButtonsInEveryStyleAndState) {
    // Rows: the styles; columns: disabled, normal, hot, pressed, focused. Menu items sit on a white strip
    // as on their pop-up, with their text set after the icon column (a centred text would be centred
    // in (34, 0, width, height) and run into the submenu arrow). One control holds the keyboard focus at a time, so the focused column is painted
    // through DrawState into each button's own surface.
    const int left = 96, top = 62, cellW = 120, cellH = 40, width = left + 5 * cellW + 14, height = top + 7 * cellH + 10;
    const std::string flat = FlatIconStrip();
    ASSERT_FALSE(flat.empty());
    // `height` is 26 for the menu item rows and 30 for the rest. `menuMode` is set only on the
    // first-level item, where submenu mode adds the arrow at its right end.
    const struct Row {
        int style;
        const char* caption;
        const char* text;
        std::string_view icon;
        int menuMode;
        int height;
        FontSpec font;
    } rows[] = {
        {ButtonStyle::kDefault, "0 默认", "确定", BuiltinResource(kMenuNewResource), 0, 30, TextStyle(0x1250)},
        {ButtonStyle::kRurorIR, "1 RurorIR", "解析", {}, 0, 30, TextStyle(0x1250)},
        {ButtonStyle::kFlat, "82 工具", "下载", flat, 0, 30, TextStyle(0x1220)},
        {ButtonStyle::kFirstLevelItem, "999 菜单项", "新建", BuiltinResource(kMenuNewResource), kMenuModeSubmenu, 26,
         TextStyle(0x1220)},
        {ButtonStyle::kSubmenuItem, "1000 子项", "暂停", BuiltinResource(kMenuPauseResource), 0, 26,
         TextStyle(0x1220)},
        {ButtonStyle::kFramed, "1001 框", "重启", BuiltinResource(kMenuRestartResource), 0, 30, TextStyle(0x1250)},
        {ButtonStyle::kPictureItem, "1004 图", "取消", BuiltinResource(kMenuCancelResource), 0, 26, TextStyle(0x1220)},
    };
    const char* columns[] = {"禁用", "正常", "点燃", "按下", "焦点"};

    std::vector<std::wstring> written;
    for (const Skin& skin : kSkins) {
        LoadSkin(BuiltinResource(skin.resource));
        TestWindow w(PictureWindow(L"按钮 — 风格与状态", width, height), true);
        Settle(w);
        // Held through pointers so each control stays alive, at a fixed address, until the window
        // is saved at the end of this skin's pass.
        std::vector<std::unique_ptr<SkinLabel>> labels;
        std::vector<std::unique_ptr<SkinButton>> buttons;
        auto label = [&](UiRect r, const char* text, int frame, FontSpec font) {
            labels.push_back(std::make_unique<SkinLabel>());
            labels.back()->Create(w.id(), r, PropertyText(text), frame, font);
        };
        for (int c = 0; c < 5; ++c)
            label({left + c * cellW, 34, cellW - 8, 22}, columns[c], LabelFrame::kNone, TextStyle(0x1040));
        for (int r = 0; r < 7; ++r) {
            const Row& row = rows[r];
            // Centres the shorter rows in a 30-pixel cell: a 26-high menu item starts (30 - 26) /
            // 2 = 2 pixels lower.
            const int y = top + r * cellH + (30 - row.height) / 2;
            label({10, top + r * cellH, left - 14, 30}, row.caption, LabelFrame::kNone, TextStyle(0x1220));
            for (int c = 0; c < 5; ++c) {
                const UiRect bounds{left + c * cellW, y, cellW - 12, row.height};
                // Menu items get a white wash label that is 2 pixels larger on each side, created
                // just before the button.
                if (row.style == ButtonStyle::kFirstLevelItem || row.style == ButtonStyle::kSubmenuItem)
                    label({bounds.x - 2, bounds.y - 2, bounds.width + 4, bounds.height + 4}, "", LabelFrame::kWash,
                          TextStyle(0));
                buttons.push_back(std::make_unique<SkinButton>());
                SkinButton& b = *buttons.back();
                b.SetMenuMode(row.menuMode);
                // The last argument is true only in column 0, which gives the disabled look.
                ASSERT_TRUE(b.Create(w.id(), bounds, PropertyText(row.text), row.font, row.style, 0, row.icon, true,
                                     c == 0));
                // Hot comes from the mouse entering; pressed comes from entering and then a left
                // press at (10, 10) inside the button.
                if (c == 2 || c == 3) SendUiEvent(b.Handle(), UiEvent::kMouseEnter);
                if (c == 3) SendUiEvent(b.Handle(), UiEvent::kLeftDown, PackPoint(10, 10));
                // Waits out the cross-fade so the picture shows the end state, not a mix of two
                // states.
                EndFade(b);
                // The focused look is painted by DrawState straight into the button's cleared
                // surface, and Flush and Compose carry it to the window, so no control has to take
                // the focus.
                if (c == 4) {
                    const TextResources text = MakeTextResources(row.font);
                    gdip::GdipGraphicsClear(b.ControlSurface().graphics(), 0);
                    b.DrawState(b.ControlSurface().graphics(), ButtonState::kFocused, text, b.WideText());
                    b.ControlSurface().Flush();
                    b.Compose();
                }
            }
        }
        // Presents the whole window rectangle so every control's latest surface is on the window
        // before it is read.
        w->Present({0, 0, width, height});
        const std::wstring path = std::wstring(L"screenshots\\controls-buttons-") + skin.name + L".png";
        EXPECT_TRUE(SaveWindowPng(w.hwnd(), path));
        written.push_back(path);
    }
    // Joins the two skins' pictures, in kSkins order, into one file.
    EXPECT_TRUE(SavePngStrip(written, L"screenshots\\controls-buttons-both.png"));
}

TEST_F(ControlScreenshots, LabelsAndAGroupBox) {
    const int width = 520, height = 330;
    std::vector<std::wstring> written;
    for (const Skin& skin : kSkins) {
        LoadSkin(BuiltinResource(skin.resource));
        TestWindow w(PictureWindow(L"标签与分组框", width, height), true);
        Settle(w);
        const struct {
            int frame;
            const char* text;
        } frames[] = {
            {LabelFrame::kNone, "边框 0：无"},          {LabelFrame::kRect, "边框 1：矩形"},
            {LabelFrame::kRoundRect, "边框 2：圆角矩形"}, {LabelFrame::kDarkBar, "边框 9999：深色条"},
            {LabelFrame::kWashDown, "边框 10000：渐白"},  {LabelFrame::kWash, "边框 10001：白"},
        };
        SkinLabel labels[std::size(frames)];
        for (size_t i = 0; i < std::size(frames); ++i)
            ASSERT_TRUE(labels[i].Create(w.id(), {20, 44 + static_cast<int>(i) * 34, 200, 26},
                                         PropertyText(frames[i].text), frames[i].frame,
                                         TextStyle(0x1240)));
        // The dark bar carries white text, as on a dark ground.
        labels[3].StringFormat(MakeFontSpec(0x1240, std::nullopt, std::nullopt, ArgbFromColour(0xFFFFFF, 254),
                                            ArgbFromColour(0, 254)));
        labels[3].Refresh();

        SkinGroupBox stats;
        ASSERT_TRUE(stats.Create(w.id(), {250, 40, 250, 170}, PropertyText("下载统计"), TextStyle(0x1020), 0,
                                 GroupBoxStyle::kRoundRect, 4, 1));
        const char* lines[] = {"速度：1.2 MB/s", "总大小：356.4 MB", "已下载：120.0 MB (33%)", "剩余时间：00:03:17"};
        SkinLabel inside[std::size(lines)];
        for (size_t i = 0; i < std::size(lines); ++i)
            inside[i].Create(stats.Handle(), {10, 24 + static_cast<int>(i) * 30, 230, 24}, PropertyText(lines[i]),
                             LabelFrame::kRoundRect, TextStyle(0x1220));
        SkinGroupBox plain;
        ASSERT_TRUE(plain.Create(w.id(), {250, 222, 120, 46}, PropertyText("矩形"), TextStyle(0x1020), 0,
                                 GroupBoxStyle::kRect, 0, 1));
        SkinGroupBox right;
        ASSERT_TRUE(right.Create(w.id(), {380, 222, 120, 46}, PropertyText("靠右"), TextStyle(0x1020),
                                 CaptionPosition::kRight, GroupBoxStyle::kRoundRect, 6, 1));
        PictureStrip banner;
        // The fifth argument is the strip's interval, and each tick moves the picture one pixel,
        // so 150 ticks catch it part-way across.
        ASSERT_TRUE(banner.Create(w.id(), {0, 276, width, 50}, BuiltinResource(kBannerSlowResource), 0, 200));
        TickControl(banner.Handle(), PictureStrip::kTimerId, 150);

        w->Present({0, 0, width, height});
        const std::wstring path = std::wstring(L"screenshots\\controls-labels-") + skin.name + L".png";
        EXPECT_TRUE(SaveWindowPng(w.hwnd(), path));
        written.push_back(path);
    }
    EXPECT_TRUE(SavePngStrip(written, L"screenshots\\controls-labels-both.png"));
}

}  // namespace
