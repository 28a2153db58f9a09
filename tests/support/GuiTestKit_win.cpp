/*
 * Helpers for GUI tests. They start the toolkit so that every animation tick draws, create a test
 * window, send synthetic mouse, keyboard, wheel and timer messages straight to window procedures,
 * and pump or wait on the message queue. They also read back or save what a window has drawn.
 * Reads go through the window's main memory DC: BitmapOf inspects the bitmap selected into it for
 * size, row order and 32-bit pixels, and WindowPixel flushes GDI and GDI+ first. Saved pictures
 * are composited over a fixed desktop colour and written as PNG through GDI+.
 */
#include "tests/support/GuiTestKit_win.h"

#include <algorithm>
#include <vector>

#include "base/WinOwners.h"
#include "skin/ObjectList.h"
#include "skin/Toolkit.h"

namespace {

// Counts calls of the last-window action installed by StartGuiTests; nothing resets it.
int g_lastWindowEndings = 0;

// The PNG encoder's class id, fixed by GDI+.
const CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Creates each parent folder of the path in turn, outermost first, and ignores failures such as a
// folder that already exists.
void MakeFolderFor(const std::wstring& path) {
    for (size_t at = path.find_first_of(L"/\\"); at != std::wstring::npos; at = path.find_first_of(L"/\\", at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
}

// GDI+ reads the pixels from the vector's own buffer with a stride of w*4 bytes, so rows must hold
// w*h values and stay alive until the save ends.
bool SaveRows(const std::vector<std::uint32_t>& rows, int w, int h, const std::wstring& path) {
    if (w <= 0 || h <= 0) return false;
    UniqueGpBitmap bitmap;
    if (gdip::GdipCreateBitmapFromScan0(w, h, w * 4, PixelFormat32bppARGB,
                                        reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(rows.data())),
                                        bitmap.put()) != Gdiplus::Ok)
        return false;
    MakeFolderFor(path);
    return gdip::GdipSaveImageToFile(bitmap.get(), path.c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
}

// The DIB behind a memory DC: its size and, for 32-bit DIB sections, its pixels.
struct DcBitmap {
    int width = 0, height = 0;
    const std::uint32_t* bits = nullptr;
    bool bottomUp = true;
};

// When the selected bitmap is not a DIB section, only its size is filled in; bits stays null then,
// and also for DIB sections without 32 bits per pixel.
DcBitmap BitmapOf(HDC dc) {
    DcBitmap out;
    if (!dc) return out;
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    DIBSECTION dib{};
    if (!bitmap || GetObjectW(bitmap, sizeof dib, &dib) != sizeof dib) {
        BITMAP plain{};
        if (bitmap && GetObjectW(bitmap, sizeof plain, &plain)) {
            out.width = plain.bmWidth;
            out.height = plain.bmHeight;
        }
        return out;
    }
    out.width = dib.dsBm.bmWidth;
    out.height = dib.dsBm.bmHeight;
    if (dib.dsBm.bmBitsPixel == 32) out.bits = static_cast<const std::uint32_t*>(dib.dsBm.bmBits);
    // A positive header height means rows are stored bottom to top, so screen row y is found at
    // height-1-y.
    out.bottomUp = dib.dsBmih.biHeight > 0;
    return out;
}

// The memory DC is kept as a UI property of the window; when it is missing the result is null, and
// BitmapOf then returns an empty bitmap.
HDC MainDc(HWND window) { return reinterpret_cast<HDC>(GetUiProperty(window, WindowProperty::kMainDc)); }

}  // namespace

void StartGuiTests() {
    InitToolkit();
    SkinControl::AnimationFrameMs(0);  // every tick draws, so every step can be read back
    SetLastWindowAction([] { ++g_lastWindowEndings; });
}

int LastWindowEndings() { return g_lastWindowEndings; }

// A 300 by 200 window at (100, 100) with style 0 and a plain light-grey background.
SkinWindowOptions TestWindow::DefaultOptions() {
    SkinWindowOptions o;
    o.rect = UiRect{100, 100, 300, 200};
    o.style = 0;
    o.backgroundStyle = static_cast<int>(0xFFF0F0F0u);
    o.background = ByteSet();  // a plain colour, no picture
    return o;
}

TestWindow::TestWindow(SkinWindowOptions options, bool show) {
    StartGuiTests();
    window_.Create(options);
    if (show) window_.Show(true);
}

TestWindow::~TestWindow() {
    if (window_.WindowHandle()) window_.Destroy();
}

LRESULT SendMouse(HWND window, UINT message, int x, int y, WPARAM keys) {
    // Each coordinate is cut to a 16-bit word, so a negative value arrives in two's-complement
    // form, as in real mouse messages.
    return SendMessageW(window, message, keys, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

void MouseMove(HWND window, int x, int y) { SendMouse(window, WM_MOUSEMOVE, x, y); }

void LeftClick(HWND window, int x, int y) {
    // The button-down message carries MK_LBUTTON and the button-up message carries no keys, as the
    // button is then released.
    SendMouse(window, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    SendMouse(window, WM_LBUTTONUP, x, y);
}

void LeftDrag(HWND window, int fromX, int fromY, int toX, int toY) {
    SendMouse(window, WM_LBUTTONDOWN, fromX, fromY, MK_LBUTTON);
    SendMouse(window, WM_MOUSEMOVE, toX, toY, MK_LBUTTON);
    SendMouse(window, WM_LBUTTONUP, toX, toY);
}

void RightClick(HWND window, int x, int y) {
    SendMouse(window, WM_RBUTTONDOWN, x, y, MK_RBUTTON);
    SendMouse(window, WM_RBUTTONUP, x, y);
}

void SendWheel(HWND window, int delta) {
    // The delta goes into the high word of wParam as a signed short (-120 becomes 0xFF88); the key
    // state and the position are zero.
    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), 0);
}

void KeyPress(HWND window, UINT virtualKey) {
    SendMessageW(window, WM_KEYDOWN, virtualKey, 1);
    // lParam gives a repeat count of 1, and for key-up it also sets the previous-state and
    // transition bits, bits 30 and 31.
    SendMessageW(window, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
}

void TypeText(HWND window, std::u16string_view text) {
    // Each UTF-16 unit is sent on its own, so a surrogate pair arrives as two WM_CHAR messages.
    for (char16_t unit : text) SendMessageW(window, WM_CHAR, static_cast<WPARAM>(unit), 1);
}

void TickTimer(HWND window, UINT_PTR id, int count) {
    for (int i = 0; i < count; ++i) SendMessageW(window, WM_TIMER, id, 0);
}

void TickControl(ControlHandle control, std::intptr_t timerId, int count) {
    for (int i = 0; i < count; ++i) {
        // The system id is looked up before each tick because a dispatch may stop the timer; a
        // zero id ends the loop early.
        const UINT_PTR systemId = ControlTimerSystemId(control, timerId);
        if (!systemId) return;
        DispatchControlTimer(systemId, false);
    }
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The queue is pumped and the condition checked before the deadline, so a condition that is
// already true succeeds even with a zero timeout; between checks the thread sleeps at most 20 ms
// or until input arrives.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        PumpMessages();
        if (condition()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)), QS_ALLINPUT);
    }
}

ArgbColour WindowPixel(HWND window, int x, int y) {
    HDC dc = MainDc(window);
    const DcBitmap b = BitmapOf(dc);
    // A missing DC, a surface without 32-bit pixels or coordinates outside it all give 0.
    if (!b.bits || x < 0 || y < 0 || x >= b.width || y >= b.height) return 0;
    GdiFlush();
    if (auto* graphics = reinterpret_cast<Gdiplus::GpGraphics*>(GetUiProperty(window, WindowProperty::kMainGraphics)))
        gdip::GdipFlush(graphics, Gdiplus::FlushIntentionSync);
    // A bottom-up DIB stores screen row y at row height-1-y.
    const int row = b.bottomUp ? b.height - 1 - y : y;
    return b.bits[static_cast<size_t>(row) * static_cast<size_t>(b.width) + static_cast<size_t>(x)];
}

UiSize WindowSurfaceSize(HWND window) {
    const DcBitmap b = BitmapOf(MainDc(window));
    return {b.width, b.height};
}

bool SaveWindowPng(HWND window, const std::wstring& path, std::optional<UiRect> crop) {
    WindowPixel(window, 0, 0);  // flushes pending drawing
    const DcBitmap b = BitmapOf(MainDc(window));
    if (!b.bits) return false;
    const UiRect r = crop.value_or(UiRect{0, 0, b.width, b.height});
    if (r.width <= 0 || r.height <= 0) return false;
    std::vector<std::uint32_t> rows(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
    // Over a desktop colour, as the screen shows a layered window with per-pixel alpha (premultiplied).
    const std::uint32_t desk[3] = {0x3A, 0x6E, 0xA5};
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const int sx = r.x + x, sy = r.y + y;
            std::uint32_t p = 0;
            // Crop pixels that fall outside the surface count as fully transparent and show the
            // desktop colour.
            if (sx >= 0 && sy >= 0 && sx < b.width && sy < b.height)
                p = b.bits[static_cast<size_t>(b.bottomUp ? b.height - 1 - sy : sy) * static_cast<size_t>(b.width) +
                           static_cast<size_t>(sx)];
            const std::uint32_t a = p >> 24;
            std::uint32_t out = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t src = (p >> (16 - 8 * c)) & 0xFF;
                // Premultiplied source plus the desktop scaled by the uncovered part, clamped to
                // 255: with a=0 and src=0 the desktop value is kept unchanged.
                const std::uint32_t v = std::min<std::uint32_t>(255, src + desk[c] * (255 - a) / 255);
                out |= v << (16 - 8 * c);
            }
            rows[static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)] = out;
        }
    return SaveRows(rows, r.width, r.height, path);
}

bool SaveSurfacePng(const Surface& surface, const std::wstring& path) {
    if (!surface.valid()) return false;
    surface.Flush();
    const int w = surface.width(), h = surface.height();
    std::vector<std::uint32_t> rows(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rows[static_cast<size_t>(y) * w + x] = surface.Pixel(x, y) | 0xFF000000u;
    return SaveRows(rows, w, h, path);
}

// Lays the pictures side by side, 8 pixels apart and top-aligned on white, in a strip as tall as
// the tallest one; if any file fails to load, false is returned before anything is written.
bool SavePngStrip(const std::vector<std::wstring>& pictures, const std::wstring& path) {
    constexpr int kGap = 8;
    std::vector<UniqueGpBitmap> loaded;
    int width = 0, height = 0;
    for (const std::wstring& file : pictures) {
        UniqueGpBitmap b;
        if (gdip::GdipCreateBitmapFromFile(file.c_str(), b.put()) != Gdiplus::Ok) return false;
        UINT w = 0, h = 0;
        gdip::GdipGetImageWidth(b.get(), &w);
        gdip::GdipGetImageHeight(b.get(), &h);
        width += static_cast<int>(w) + (loaded.empty() ? 0 : kGap);
        height = std::max(height, static_cast<int>(h));
        loaded.push_back(std::move(b));
    }
    Surface strip = Surface::Create(width, height);
    if (!strip.valid()) return false;
    gdip::GdipGraphicsClear(strip.graphics(), 0xFFFFFFFF);
    int x = 0;
    for (UniqueGpBitmap& b : loaded) {
        UINT w = 0, h = 0;
        gdip::GdipGetImageWidth(b.get(), &w);
        gdip::GdipGetImageHeight(b.get(), &h);
        gdip::GdipDrawImageRectI(strip.graphics(), b.get(), x, 0, static_cast<INT>(w), static_cast<INT>(h));
        x += static_cast<int>(w) + kGap;
    }
    loaded.clear();  // the files are read; they may be overwritten now
    return SaveSurfacePng(strip, path);
}

std::vector<UiObjectId> ObjectListIds() { return Objects().Entries(); }
