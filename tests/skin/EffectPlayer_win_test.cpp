// The animations played on real layered windows: tick counts, frames, alphas, the turn angle between runs,
// the window's style and place after a run, stopping at any time, and the pixels frames are made of.
// Ticks are counted, never timed: each test calls the steps itself, as the window's timer would.
//
//   scripts/dev NAME win32 Effect     then open <build>/screenshots/effects-midrun.png
#include "skin/Drawing.h"
#include "skin/EffectPlayer.h"
#include "skin/TextResources.h"
#include "tests/skin/DrawTestSupport_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kTickLimit = 1000;   // far beyond any run: reaching it means the run never ends
constexpr std::uint8_t kAlpha = 200;  // a window alpha below full, so that "never above it" means something
constexpr ArgbColour kRed = 0xFFFF0000;
constexpr ArgbColour kHalfBlue = 0x80000080;  // premultiplied: half transparent blue

struct Played {
    std::vector<EffectFrame> frames;
    std::vector<UiRect> windowRects;  // where the window was after each step
    bool finished = false;
};

// The pixels of the bitmap selected into a memory DC, top row first, 0xAARRGGBB.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
    [[nodiscard]] std::uint32_t At(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : argb[static_cast<std::size_t>(y) * width + x];
    }
};

Pixels ReadPixels(HDC dc) {
    Pixels p;
    DIBSECTION section{};
    GdiFlush();
    HGDIOBJ bitmap = dc ? GetCurrentObject(dc, OBJ_BITMAP) : nullptr;
    if (!bitmap || GetObjectW(bitmap, sizeof section, &section) != sizeof section || !section.dsBm.bmBits) return p;
    p.width = section.dsBm.bmWidth;
    p.height = section.dsBm.bmHeight;
    const bool bottomUp = section.dsBmih.biHeight > 0;
    const auto* bits = static_cast<const std::uint32_t*>(section.dsBm.bmBits);
    p.argb.resize(static_cast<std::size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        std::copy_n(bits + static_cast<std::size_t>(bottomUp ? p.height - 1 - y : y) * p.width, p.width,
                    p.argb.begin() + static_cast<std::ptrdiff_t>(y) * p.width);
    return p;
}

UiRect WindowRect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

bool IsLayered(HWND w) { return (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }

Played Play(EffectPlayer& player, HWND window, int kind, bool showing, EffectState& state,
                int maxTicks = kTickLimit) {
    Played run;
    while (static_cast<int>(run.frames.size()) < maxTicks && !run.finished) {
        run.finished = showing ? player.ShowStep(kind, state) : player.HideStep(kind, state);
        run.frames.push_back(player.LastFrame());
        run.windowRects.push_back(WindowRect(window));
    }
    return run;
}

class Effects : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartToolkitForTests(); }

    void TearDown() override {
        for (HWND w : windows_) DestroyWindow(w);
    }

    // A visible pop-up, not activated (Wine makes hiding or destroying an active window without a window
    // manager wait for one).
    HWND Popup(UiRect r, DWORD exStyle = 0) {
        HWND w = CreateWindowExW(exStyle, L"STATIC", L"", WS_POPUP, r.x, r.y, r.width, r.height, nullptr, nullptr,
                                 nullptr, nullptr);
        if (w) {
            windows_.push_back(w);
            SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
        return w;
    }

    // The window's finished picture as a surface holds it: the left half opaque red, the right half half
    // transparent blue (premultiplied).
    static Surface Picture(int width, int height) {
        Surface s = Surface::Create(width, height);
        s.Flush();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                s.bits()[static_cast<std::size_t>(y) * width + x] = x < width / 2 ? kRed : kHalfBlue;
        return s;
    }

    std::vector<HWND> windows_;
};

const UiRect kPlace{120, 90, 300, 350};  // 350: unrolls in whole fourteenths, grows in whole tenths

}  // namespace

TEST_F(Effects, EveryKindShowsAndHidesInItsTicksWithinItsAlpha) {
    // The first frame of each show and the last of each hide, worked out from the window (120, 90, 300,
    // 350) and alpha 200: slides start 36 or 38 pixels off, the swell one pixel out, unrolling 25 rows
    // down, growing from a 30 x 35 centre, turning in a 100-pixel margin at half alpha.
    struct Case {
        int kind;
        int showTicks;
        int hideTicks;
        EffectFrame firstShown;
        EffectFrame lastHidden;
    };
    const int x = kPlace.x, y = kPlace.y, w = kPlace.width, h = kPlace.height;
    const Case cases[] = {
        {1, 26, 26, {{x, y, w, h}, 7}, {{x, y, w, h}, 0}},
        {2, 13, 13, {{x - 36, y, w, h}, 15}, {{x - 40, y, w, h}, 0}},
        {3, 13, 13, {{x + 36, y, w, h}, 15}, {{x + 40, y, w, h}, 0}},
        {4, 26, 26, {{x, y - 38, w, h}, 7}, {{x, y - 40, w, h}, 0}},
        {5, 26, 26, {{x, y + 38, w, h}, 7}, {{x, y + 40, w, h}, 0}},
        {6, 15, 20, {{x - 1, y - 1, w + 2, h + 2}, 10}, {{x, y, w, h}, 0}},
        {7, 14, 14, {{x, y, w, 25}, 14}, {{x, y, w, 0}, 0}},
        {8, 10, 10, {{x + 135, y + 157, 30, 35}, 20}, {{x + 150, y + 175, 0, 0}, 0}},
        {9, 36, 18, {{x, y - 100, w + 200, h + 200}, 100}, {{x, y, w, h}, kAlpha}},
        {10, 36, 18, {{x, y - 100, w + 200, h + 200}, 100}, {{x, y, w, h}, kAlpha}},
    };
    Surface picture = Picture(w, h);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind);
        HWND window = Popup(kPlace);
        ASSERT_TRUE(window);
        EffectPlayer player;

        player.Start(window, picture.dc(), kAlpha);
        EffectState showState;
        const Played show = Play(player, window, c.kind, true, showState);
        ASSERT_TRUE(show.finished);
        EXPECT_EQ(static_cast<int>(show.frames.size()), c.showTicks);
        EXPECT_EQ(player.FramesPresented(), c.showTicks);
        EXPECT_EQ(show.frames.front(), c.firstShown) << show.frames.front().rect.x << "," << show.frames.front().rect.y
                                                     << " alpha " << show.frames.front().alpha;
        EXPECT_EQ(show.frames.back(), (EffectFrame{kPlace, kAlpha})) << "a show ends whole, at the window's alpha";
        for (std::size_t i = 0; i < show.frames.size(); ++i) {
            EXPECT_LE(show.frames[i].alpha, kAlpha) << "tick " << i;
            if (i > 0) {
                EXPECT_GE(show.frames[i].alpha, show.frames[i - 1].alpha) << "fades in, tick " << i;
            }
            // The frame really went to the screen: the layered window took its place and size.
            EXPECT_EQ(show.windowRects[i], show.frames[i].rect) << "tick " << i;
        }
        EXPECT_FALSE(IsLayered(window)) << "its own style back after the run";
        EXPECT_EQ(player.TurnAngle(), c.kind >= 9 ? 180 : 0);

        player.Start(window, picture.dc(), kAlpha);
        EffectState hideState;
        const Played hide = Play(player, window, c.kind, false, hideState);
        ASSERT_TRUE(hide.finished);
        EXPECT_EQ(static_cast<int>(hide.frames.size()), c.hideTicks);
        EXPECT_EQ(hide.frames.back(), c.lastHidden) << hide.frames.back().rect.x << "," << hide.frames.back().rect.y
                                                    << " " << hide.frames.back().rect.width << "x"
                                                    << hide.frames.back().rect.height << " alpha "
                                                    << hide.frames.back().alpha;
        for (std::size_t i = 0; i < hide.frames.size(); ++i) {
            EXPECT_LE(hide.frames[i].alpha, kAlpha) << "tick " << i;
            if (i > 0) {
                EXPECT_LE(hide.frames[i].alpha, hide.frames[i - 1].alpha) << "fades out, tick " << i;
            }
        }
        EXPECT_EQ(WindowRect(window), kPlace) << "back in its place, ready for the next show";
        EXPECT_FALSE(IsLayered(window));
        EXPECT_EQ(player.TurnAngle(), 0);
    }
}

TEST_F(Effects, TurnAngleCarriesFromShowToHide) {
    HWND window = Popup(kPlace);
    ASSERT_TRUE(window);
    Surface picture = Picture(kPlace.width, kPlace.height);
    EffectPlayer player;
    EXPECT_EQ(player.TurnAngle(), 0) << "never shown";

    // Shown by turning, hidden by turning back from 180 to 90 degrees, five per tick.
    player.Start(window, picture.dc(), kAlpha);
    EffectState shown;
    ASSERT_TRUE(Play(player, window, 9, true, shown).finished);
    ASSERT_EQ(player.TurnAngle(), 180);
    player.Start(window, picture.dc(), kAlpha);
    EffectState hiding;
    for (int tick = 1; tick < 18; ++tick) {
        ASSERT_FALSE(player.HideStep(9, hiding)) << "tick " << tick;
        EXPECT_EQ(player.TurnAngle(), 180 - 5 * tick);
    }
    EXPECT_TRUE(player.HideStep(9, hiding)) << "90 degrees reached on tick 18";
    EXPECT_EQ(player.TurnAngle(), 0);

    // Shown by swelling, which does not turn: closing with a turn has nothing to turn back and ends on its
    // first frame, the picture face-on in place.
    player.Start(window, picture.dc(), kAlpha);
    EffectState swelled;
    ASSERT_TRUE(Play(player, window, 6, true, swelled).finished);
    EXPECT_EQ(player.TurnAngle(), 0);
    player.Start(window, picture.dc(), kAlpha);
    EffectState closing;
    EXPECT_TRUE(player.HideStep(9, closing));
    EXPECT_EQ(player.FramesPresented(), 1);
    EXPECT_EQ(player.LastFrame(), (EffectFrame{kPlace, kAlpha}));
}

TEST_F(Effects, RunsThatWouldStepOverTheirBoundStillFinish) {
    // Counters left where an interrupted run stopped, and windows too small for a whole step per tick
    // (a tenth or fourteenth of their size is 0): every run ends on its bound.
    struct Case {
        int kind;
        bool showing;
        int counter;
        UiSize size;
        int ticks;
        int lastAlpha;
    };
    const Case cases[] = {
        {2, false, 250, {300, 350}, 13, 0},   // 250, 230, .. 10, then 0 rather than -10
        {3, true, 5, {300, 350}, 13, kAlpha},  // 25, .. 245, then 255 rather than 265
        {4, true, 251, {300, 350}, 1, kAlpha},
        {5, false, 3, {300, 350}, 1, 0},
        {7, true, 340, {300, 350}, 1, kAlpha},
        {7, true, 0, {300, 10}, 10, kAlpha},
        {7, false, 0, {300, 10}, 10, 0},
        {8, true, 0, {8, 8}, 8, kAlpha},
        {8, false, 0, {8, 8}, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << (c.showing ? " show" : " hide") << " from "
                                          << c.counter << " in " << c.size.width << "x" << c.size.height);
        const UiRect place{kPlace.x, kPlace.y, c.size.width, c.size.height};
        HWND window = Popup(place);
        ASSERT_TRUE(window);
        Surface picture = Picture(c.size.width, c.size.height);
        EffectPlayer player;
        player.Start(window, picture.dc(), kAlpha);
        EffectState state;
        state.counter = c.counter;
        const Played run = Play(player, window, c.kind, c.showing, state);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(static_cast<int>(run.frames.size()), c.ticks);
        EXPECT_EQ(run.frames.back().alpha, c.lastAlpha);
        if (c.showing) {
            EXPECT_EQ(run.frames.back().rect, place);
        }
    }
}

TEST_F(Effects, StopIsSafeAtAnyTimeAndPutsTheWindowBack) {
    Surface picture = Picture(kPlace.width, kPlace.height);
    {
        EffectPlayer idle;
        idle.Stop();
        idle.Stop();
        EXPECT_FALSE(idle.Started());
        EffectState state;
        EXPECT_TRUE(idle.ShowStep(1, state)) << "nothing started: nothing to play";
        EXPECT_TRUE(idle.HideStep(9, state));
        EXPECT_EQ(idle.FramesPresented(), 0);
        EXPECT_EQ(idle.LastFrameDc(), nullptr);
    }
    // Mid-run, showing and hiding, with the window slid aside, swollen, shrunk or turned.
    for (int kind : {2, 6, 8, 10})
        for (bool showing : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << (showing ? " show" : " hide"));
            HWND window = Popup(kPlace);
            ASSERT_TRUE(window);
            EffectPlayer player;
            if (!showing) {  // shown first, so that a turn has something to turn back
                player.Start(window, picture.dc(), kAlpha);
                EffectState shown;
                ASSERT_TRUE(Play(player, window, kind, true, shown).finished);
            }
            player.Start(window, picture.dc(), kAlpha);
            EXPECT_TRUE(player.Started());
            EffectState state;
            ASSERT_FALSE(Play(player, window, kind, showing, state, 3).finished);
            ASSERT_TRUE(IsLayered(window));
            ASSERT_NE(player.LastFrameDc(), nullptr);

            player.Stop();
            EXPECT_FALSE(player.Started());
            EXPECT_EQ(player.LastFrameDc(), nullptr);
            EXPECT_FALSE(IsLayered(window));
            EXPECT_EQ(WindowRect(window), kPlace);
            EXPECT_TRUE(showing ? player.ShowStep(kind, state) : player.HideStep(kind, state));
            EXPECT_EQ(player.FramesPresented(), 3) << "a stopped player presents nothing";
            player.Stop();

            // The player is as good as new.
            player.Start(window, picture.dc(), kAlpha);
            EffectState again;
            EXPECT_TRUE(Play(player, window, kind, true, again).finished);
            EXPECT_EQ(player.LastFrame(), (EffectFrame{kPlace, kAlpha}));
        }
    // Destroyed mid-run (the window goes away): the window is left as it was.
    HWND window = Popup(kPlace);
    {
        EffectPlayer player;
        player.Start(window, picture.dc(), kAlpha);
        EffectState state;
        Play(player, window, 9, true, state, 5);
    }
    EXPECT_FALSE(IsLayered(window));
    EXPECT_EQ(WindowRect(window), kPlace);
}

TEST_F(Effects, LayeredWindowsStayLayered) {
    Surface picture = Picture(kPlace.width, kPlace.height);
    for (DWORD exStyle : {DWORD{0}, DWORD{WS_EX_LAYERED}}) {
        HWND window = Popup(kPlace, exStyle);
        ASSERT_TRUE(window);
        EffectPlayer player;
        player.Start(window, picture.dc(), kAlpha);
        EffectState state;
        EXPECT_FALSE(player.ShowStep(1, state));
        EXPECT_TRUE(IsLayered(window)) << "frames need a layered window";
        EXPECT_TRUE(Play(player, window, 1, true, state).finished);
        EXPECT_EQ(IsLayered(window), exStyle != 0);
    }
}

TEST_F(Effects, FramesAreMadeOfOneSnapshotAndKeepItsAlpha) {
    const int w = kPlace.width, h = kPlace.height;
    HWND window = Popup(kPlace);
    ASSERT_TRUE(window);
    Surface picture = Picture(w, h);
    // A frame drawn of the picture: red on the left, half transparent blue on the right, premultiplied
    // as it was; `top` is where the picture's top row lies on the canvas.
    auto expectPicture = [&](const Pixels& p, int top, const char* what) {
        EXPECT_EQ(p.At(w / 4, top + h / 2), kRed) << what;
        EXPECT_EQ(p.At(3 * w / 4, top + h / 2), kHalfBlue) << what;
    };
    struct Case {
        int kind;
        int ticks;
        int top;
    };
    // Kind 1 shows the snapshot itself; kind 6 at its widest stretches it over the whole work canvas; a
    // turn has come round to face-on (180 degrees, tick 26 onwards) and settles in a shrinking margin.
    for (const Case& c : {Case{1, 1, 0}, Case{6, 10, 10}, Case{9, 27, 90}, Case{10, 30, 60}}) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind);
        EffectPlayer player;
        player.Start(window, picture.dc(), kAlpha);
        // Painting the window again changes nothing in a run already started.
        Surface repainted = Surface::Create(w, h);
        FillArgbRect(repainted.graphics(), 0xFF00FF00, 0, 0, w, h);
        BitBlt(picture.dc(), 0, 0, w, h, repainted.dc(), 0, 0, SRCCOPY);
        EffectState state;
        ASSERT_FALSE(Play(player, window, c.kind, true, state, c.ticks).finished);
        const Pixels frame = ReadPixels(player.LastFrameDc());
        ASSERT_GT(frame.width, 0);
        expectPicture(frame, c.top, "mid-run");
        if (c.kind >= 9) {
            EXPECT_EQ(frame.At(w / 2, c.top - 5), 0u) << "transparent around the picture";
        }
        picture = Picture(w, h);
    }
}

TEST_F(Effects, TurnForeshortensTheFarSide) {
    // Seven ticks into a show the picture has turned 49 degrees about its vertical centre line: it is
    // narrower than the window, its near (left) half wider than its far half; kind 10 also shortens the far
    // edge, kind 9 keeps every column the window's height.
    const int w = kPlace.width, h = kPlace.height, margin = 100;
    HWND window = Popup(kPlace);
    ASSERT_TRUE(window);
    Surface picture = Picture(w, h);
    for (int kind : {9, 10}) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind);
        EffectPlayer player;
        player.Start(window, picture.dc(), kAlpha);
        EffectState state;
        Play(player, window, kind, true, state, 7);
        ASSERT_EQ(player.TurnAngle(), 49);
        const Pixels frame = ReadPixels(player.LastFrameDc());
        ASSERT_EQ(frame.width, w + 2 * margin);
        int firstColumn = -1, lastColumn = -1, redColumns = 0, blueColumns = 0;
        std::vector<int> heights(frame.width, 0);
        for (int x = 0; x < frame.width; ++x) {
            for (int y = 0; y < frame.height; ++y) heights[x] += frame.At(x, y) != 0;
            if (heights[x] == 0) continue;
            if (firstColumn < 0) firstColumn = x;
            lastColumn = x;
            const std::uint32_t middle = frame.At(x, margin + h / 2);
            redColumns += middle == kRed;
            blueColumns += middle == kHalfBlue;
        }
        ASSERT_GE(firstColumn, 0);
        EXPECT_LT(lastColumn - firstColumn + 1, w * 3 / 4) << "narrowed by the turn";
        EXPECT_GT(redColumns, blueColumns + 15) << "near half wider than the far half";
        if (kind == 9) {
            EXPECT_EQ(heights[firstColumn + 2], h);
            EXPECT_EQ(heights[lastColumn - 2], h);
        } else {
            EXPECT_GT(heights[firstColumn + 2], h + 20) << "near edge taller";
            EXPECT_LT(heights[lastColumn - 2], h - 20) << "far edge shorter";
        }
    }
}

TEST_F(Effects, ScreenshotOfEveryKindMidRun) {
    // One mid-run frame of every show, composed over a checkerboard the way the screen would show it, each
    // in a cell that puts the window's own place at (100, 100) so that slides and swells show their
    // offsets. The picture is a small window: a gradient with a title bar, a title and a line of text.
    const int w = 200, h = 140, cellW = w + 300, cellH = h + 200;
    const UiRect place{150, 120, w, h};
    HWND window = Popup(place);
    ASSERT_TRUE(window);

    Surface picture = Surface::Create(w, h);
    UniqueGpLineGradient sky;
    Gdiplus::Rect all(0, 0, w, h);
    gdip::GdipCreateLineBrushFromRectI(&all, 0xFFE8F1FA, 0xFF5C8DBA, Gdiplus::LinearGradientModeVertical,
                                       Gdiplus::WrapModeTileFlipXY, sky.put());
    gdip::GdipFillRectangleI(picture.graphics(), sky.get(), 0, 0, w, h);
    FillArgbRect(picture.graphics(), 0xFF04A1FB, 0, 0, w, 26);
    DrawRect(picture.graphics(), 0xFF0383C9, 0, 0, w - 1, h - 1);
    TextResources title = MakeTextResources(DefaultFontSpec());
    TextResources body = MakeTextResources(MakeFontSpec(DefaultTextStyle() & ~FontStyle::kShadow));
    DrawSkinText(picture.graphics(), title, L"Quillet 解析", UiRect{8, 4, w - 16, 20});
    DrawSkinText(picture.graphics(), body, L"解析百度云内容", UiRect{20, 50, w - 40, 24});
    DrawSkinText(picture.graphics(), body, L"ABCDEFG 0123456", UiRect{20, 80, w - 40, 24});
    FillArgbRect(picture.graphics(), 0xFFE74C3C, 0, h - 12, w / 3, 12);
    picture.Flush();
    for (int i = 0; i < w * h; ++i) picture.bits()[i] |= 0xFF000000u;  // opaque, as a window's picture is

    Surface sheet = Surface::Create(5 * cellW, 2 * cellH);
    for (int y = 0; y < sheet.height(); y += 10)
        for (int x = 0; x < sheet.width(); x += 10)
            FillArgbRect(sheet.graphics(), ((x + y) / 10) % 2 ? 0xFFD8D8D8 : 0xFFF4F4F4, x, y, 10, 10);
    sheet.Flush();

    const int midTicks[] = {13, 7, 7, 13, 13, 8, 7, 5, 7, 7};
    for (int kind = 1; kind <= 10; ++kind) {
        const int cellX = (kind - 1) % 5 * cellW, cellY = (kind - 1) / 5 * cellH;
        EffectPlayer player;
        player.Start(window, picture.dc(), 255);
        EffectState state;
        ASSERT_FALSE(Play(player, window, kind, true, state, midTicks[kind - 1]).finished) << kind;
        const EffectFrame frame = player.LastFrame();
        ASSERT_NE(player.LastFrameDc(), nullptr) << kind;
        const UiRect target{cellX + 100 + frame.rect.x - place.x, cellY + 100 + frame.rect.y - place.y,
                            frame.rect.width, frame.rect.height};
        EXPECT_TRUE(AlphaBlendDc(sheet.dc(), target, player.LastFrameDc(), {0, 0, frame.rect.width, frame.rect.height},
                                 static_cast<std::uint8_t>(frame.alpha), true))
            << kind;
        DrawRect(sheet.graphics(), 0x60FF0000, cellX + 100, cellY + 100, w - 1, h - 1);  // the window's place
        DrawSkinText(sheet.graphics(), body, std::to_wstring(kind), UiRect{cellX + 6, cellY + 4, 40, 24});
        DrawRect(sheet.graphics(), 0xFF808080, cellX, cellY, cellW - 1, cellH - 1);
    }
    EXPECT_TRUE(SaveSurfacePng(sheet, L"screenshots\\effects-midrun.png"));
}
