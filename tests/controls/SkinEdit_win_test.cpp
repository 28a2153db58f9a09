// The edit box: typing (Unicode, surrogate pairs, what is never inserted), keys and the caret, selection by
// mouse and keys read back from the window's surface, the real clipboard (and clipboards that lie or fail),
// password mode, maximum length, scrolling, the frame, the icon, properties, and screenshots in both skins.
#include "controls/SkinEdit.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "skin/BuiltinResource.h"
#include "skin/SkinImageSet.h"
#include "tests/support/GuiTestKit_win.h"

namespace {

// Matches the edit box's default selection background, 0xFF0080FF, so its RGB part reads back
// exactly on any surface.
constexpr WinColour kSelectionRgb = 0x0080FF;  // ARGB (255, 0, 128, 255) over anything
// Every box sits at (20, 30), 200 wide and 26 high, unless a test passes bounds of its own.
constexpr UiRect kBox{20, 30, 200, 26};

// Copies each UTF-16 unit into one wchar_t, so a surrogate pair stays two units, as WideText keeps
// it.
std::wstring W(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

// ---- the real clipboard, as another program would use it -------------------------------------------------
bool PutClipboard(std::wstring_view units) {  // written as given (NULs included) plus a terminator
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    // One unit more than the text for the terminator; embedded NULs are written too, so a reader
    // that stops at the first NUL sees less than was put there.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (units.size() + 1) * sizeof(wchar_t));
    auto* p = static_cast<wchar_t*>(GlobalLock(memory));
    std::copy(units.begin(), units.end(), p);
    p[units.size()] = 0;
    GlobalUnlock(memory);
    // Once SetClipboardData succeeds the clipboard owns the memory block, so it is not freed here.
    const bool ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    return ok;
}

bool EmptyTheClipboard() {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    CloseClipboard();
    return true;
}

// Returns nullopt both when the clipboard cannot be opened and when it holds no Unicode text.
std::optional<std::wstring> ClipboardText() {
    if (!OpenClipboard(nullptr)) return std::nullopt;
    std::optional<std::wstring> out;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            // Constructing from the pointer stops at the first NUL.
            out = std::wstring(p);
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return out;
}

// How many pixels of the rectangle have exactly this colour.
int CountRgb(HWND w, UiRect r, WinColour rgb) {
    // Counts exact matches only, so blended edge pixels of a colour are left out; every pixel
    // costs one WindowRgb call.
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) n += WindowRgb(w, x, y) == rgb;
    return n;
}

class EditBox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartGuiTests(); }
    void SetUp() override {
        // Synthetic key messages leave the keyboard's state alone: the test holds the modifiers itself.
        SetEditKeyHeldProbe([this](int key) { return held_.count(key) > 0; });
    }
    // Clearing the probe keeps it from reading held_ of a fixture that no longer exists.
    void TearDown() override { SetEditKeyHeldProbe({}); }

    // Makes a box on the window, focused by a click, counting ControlEvent 17.
    void Make(SkinEdit& e, TestWindow& w, bool password = false, UiRect bounds = kBox) {
        // The last argument turns on password mode; the others are left at their defaults.
        ASSERT_TRUE(e.Create(w.id(), bounds, L"", {}, std::nullopt, std::nullopt, std::nullopt, 0, 0, {}, password));
        e.SetEventHandler([this](HWND, ControlHandle, int code, std::intptr_t p1, std::intptr_t, std::intptr_t,
                                 std::intptr_t, std::intptr_t) {
            // Only text-change and character events are recorded; p1 of a character event is its
            // code, so Enter shows up as 13.
            if (code == ControlEvent::kTextChanged) ++changes;
            if (code == ControlEvent::kChar) chars.push_back(static_cast<int>(p1));
            return std::intptr_t(0);
        });
        // The click 5 pixels inside the right edge focuses the box and puts the caret after any
        // text.
        LeftClick(w.hwnd(), bounds.x + bounds.width - 5, bounds.y + bounds.height / 2);
    }
    // The modifiers are held for this one key only and are released afterwards, even those already
    // held before the call.
    void Chord(HWND w, std::initializer_list<int> modifiers, UINT key) {
        held_.insert(modifiers.begin(), modifiers.end());
        KeyPress(w, key);
        for (int m : modifiers) held_.erase(m);
    }
    void Ctrl(HWND w, UINT key) { Chord(w, {VK_CONTROL}, key); }

    int changes = 0;
    std::vector<int> chars;
    std::set<int> held_;
};

TEST_F(EditBox, TypedTextReadsBackAsUtf16AndAsOurText) {
    const struct {
        std::u16string_view typed;
        const char* utf8;  // what Text() holds, as UTF-8 before our encoding
        int characters;
    } cases[] = {
        {u"k7m2 abc", "k7m2 abc", 8},
        {u"提取码", "提取码", 3},
        {u"😀", "😀", 1},                // a surrogate pair, two WM_CHAR messages
        {u"한국어", "한국어", 3},
        {u"链接😀x한", "链接😀x한", 5},
    };
    for (const auto& c : cases) {
        TestWindow w;
        SkinEdit e;
        changes = 0;
        Make(e, w);
        TypeText(w.hwnd(), c.typed);
        EXPECT_EQ(e.WideText(), W(c.typed)) << c.utf8;
        EXPECT_EQ(e.Text(), Utf8ToText(std::string_view(c.utf8))) << c.utf8;
        // One change per character, not per unit: the emoji arrives as two WM_CHAR messages but
        // counts once.
        EXPECT_EQ(changes, c.characters) << "one change per character: " << c.utf8;
        // The caret counts UTF-16 units, so the emoji moves it by 2 and the last case ends at 6
        // after 5 characters.
        EXPECT_EQ(e.Caret(), static_cast<int>(c.typed.size()));
    }
}

TEST_F(EditBox, ControlCharactersAndLoneSurrogatesAreNeverInserted) {
    TestWindow w;
    SkinEdit e;
    Make(e, w);
    // Tab, Enter, Escape, a code below 32, DEL, a lone low half, a high half that meets no low half
    TypeText(w.hwnd(), u"a\tb\rc\x1b" u"d\x01" u"e\x7f" u"f\xDC00g\xD83Dh");
    EXPECT_EQ(e.WideText(), L"abcdefgh");
    // Eight letters survive and each counts as one change; the dropped characters count none.
    EXPECT_EQ(changes, 8);
    // Enter is not inserted but is still reported as a character event.
    EXPECT_NE(std::find(chars.begin(), chars.end(), 13), chars.end()) << "Enter still reaches the application";
    // Text set by the program loses its CR and LF too, but raises no change event.
    e.SetWideText(L"one\r\ntwo\r\n");
    EXPECT_EQ(e.WideText(), L"onetwo");
    EXPECT_EQ(changes, 8) << "setting the text is no change by the user";
    // With Ctrl alone held, a character is not inserted; with Ctrl and Alt together, as AltGr
    // produces, it is.
    held_ = {VK_CONTROL};
    TypeText(w.hwnd(), u"x");
    held_ = {VK_CONTROL, VK_MENU};  // AltGr
    TypeText(w.hwnd(), u"@");
    held_.clear();
    EXPECT_EQ(e.WideText(), L"onetwo@");
}

TEST_F(EditBox, KeysMoveAndDeleteWholeCharacters) {
    const struct {
        std::u16string_view typed;
        std::vector<UINT> keys;
        std::u16string_view left;
        int caret;
        int changes;  // after the typing
    } cases[] = {
        {u"a😀b", {VK_LEFT, VK_BACK}, u"ab", 1, 1},
        {u"a😀b", {VK_HOME, VK_RIGHT, VK_DELETE}, u"ab", 1, 1},
        {u"a😀b", {VK_LEFT, VK_LEFT, VK_RIGHT}, u"a😀b", 3, 0},
        {u"abc", {VK_HOME, VK_BACK, VK_LEFT}, u"abc", 0, 0},
        {u"abc", {VK_DELETE, VK_RIGHT, VK_ESCAPE}, u"abc", 3, 0},
        {u"abc", {VK_BACK, VK_BACK}, u"a", 1, 2},
    };
    // Worked cases: in a😀b, Left from 4 lands on 3 and Back removes both halves of the pair,
    // leaving ab with the caret at 1; Left, Left, Right goes 4, 3, 1, 3; at the ends Back, Delete,
    // Left, Right and Escape change nothing.
    for (const auto& c : cases) {
        TestWindow w;
        SkinEdit e;
        Make(e, w);
        TypeText(w.hwnd(), c.typed);
        // Changes are counted for the keys only, after the typing.
        changes = 0;
        for (UINT key : c.keys) KeyPress(w.hwnd(), key);
        EXPECT_EQ(e.WideText(), W(c.left));
        EXPECT_EQ(e.Caret(), c.caret);
        EXPECT_EQ(changes, c.changes);
    }
}

TEST_F(EditBox, SelectionByMouseAndKeysIsDrawnInTheSelectionColour) {
    TestWindow w;
    SkinEdit e;
    Make(e, w);
    // The runs of spaces spread the text so that a drag has room to land between characters.
    TypeText(w.hwnd(), u"ab    cd    ef");
    const UiRect area = kBox;
    const int midY = kBox.y + kBox.height / 2;
    EXPECT_EQ(CountRgb(w.hwnd(), area, kSelectionRgb), 0);

    // Down at the text's start, dragged past the right edge (the mouse is captured): everything.
    LeftDrag(w.hwnd(), kBox.x + 4, midY, kBox.x + kBox.width + 40, midY);
    EXPECT_EQ(e.SelectedText(), L"ab    cd    ef");
    EXPECT_EQ(e.SelectionAnchor(), 0);
    // Over 60 pixels of the selection colour show that the highlight is drawn, not only recorded.
    EXPECT_GT(CountRgb(w.hwnd(), area, kSelectionRgb), 60);

    // Dragged from the end back to the middle: the selection runs backwards from the anchor.
    const int end = kBox.x + 3 + static_cast<int>(e.ContentWidth()) + 10;
    LeftDrag(w.hwnd(), end, midY, kBox.x + 3 + static_cast<int>(e.ContentWidth() / 2), midY);
    // The anchor stays where the drag began, at 14, the end; a negative length means the caret
    // lies before it, somewhere inside the text.
    EXPECT_EQ(e.SelectionAnchor(), 14);
    EXPECT_LT(e.SelectionLength(), 0);
    EXPECT_GT(e.SelectionLength(), -14);
    // A backward selection runs from the caret to the anchor, here the end of the text.
    EXPECT_EQ(e.SelectedText(), e.WideText().substr(static_cast<size_t>(e.Caret())));

    // A click clears it; Shift+Left twice selects the last two characters.
    LeftClick(w.hwnd(), end, midY);
    EXPECT_EQ(e.SelectionLength(), 0);
    EXPECT_EQ(CountRgb(w.hwnd(), area, kSelectionRgb), 0);
    // Shift+Left moves the caret from 14 to 13 and then to 12 while the anchor stays, selecting
    // ef; a plain Left then collapses the selection.
    Chord(w.hwnd(), {VK_SHIFT}, VK_LEFT);
    Chord(w.hwnd(), {VK_SHIFT}, VK_LEFT);
    EXPECT_EQ(e.SelectedText(), L"ef");
    KeyPress(w.hwnd(), VK_LEFT);
    EXPECT_EQ(e.SelectionLength(), 0);
    Ctrl(w.hwnd(), 'A');
    EXPECT_EQ(e.SelectedText(), L"ab    cd    ef");
    EXPECT_GT(CountRgb(w.hwnd(), area, kSelectionRgb), 60);
    TypeText(w.hwnd(), u"z");
    EXPECT_EQ(e.WideText(), L"z") << "typing replaces the selection";
}

TEST_F(EditBox, TheCaretBlinksOnlyWhileFocused) {
    TestWindow w(TestWindow::DefaultOptions(), true);
    SkinEdit e, other;
    ASSERT_TRUE(e.Create(w.id(), kBox, L"abc"));
    ASSERT_TRUE(other.Create(w.id(), {20, 100, 200, 26}));
    // A tick without the focus neither starts the caret timer nor shows the caret.
    TickControl(e.Handle(), SkinEdit::kCaretTimer);
    EXPECT_EQ(ControlTimerSystemId(e.Handle(), SkinEdit::kCaretTimer), 0u) << "no blinking without the focus";
    EXPECT_FALSE(e.CaretVisible());

    LeftClick(w.hwnd(), kBox.x + kBox.width - 5, kBox.y + 13);  // the caret goes to the end
    EXPECT_FALSE(e.CaretVisible()) << "it shows at the first tick";
    // While the caret is hidden its box is empty.
    EXPECT_EQ(e.CaretBox(), EditRectF{});
    TickControl(e.Handle(), SkinEdit::kCaretTimer);
    ASSERT_TRUE(e.CaretVisible());
    const EditRectF caret = e.CaretBox();
    // The box's origin turns box coordinates into window coordinates; the sample is taken at the
    // caret's vertical middle.
    const int x = kBox.x + static_cast<int>(caret.x), y = kBox.y + static_cast<int>(caret.y + caret.height / 2);
    EXPECT_GT(caret.height, 8.0f);
    // The shown caret is drawn black; the next tick hides it and the pixel changes.
    EXPECT_EQ(WindowRgb(w.hwnd(), x, y), 0x000000u);
    TickControl(e.Handle(), SkinEdit::kCaretTimer);
    EXPECT_FALSE(e.CaretVisible());
    EXPECT_NE(WindowRgb(w.hwnd(), x, y), 0x000000u);

    // A third tick shows the caret again, so the loss of focus must both stop the timer and hide
    // it.
    TickControl(e.Handle(), SkinEdit::kCaretTimer);
    LeftClick(w.hwnd(), 100, 113);  // the other box takes the focus
    EXPECT_EQ(ControlTimerSystemId(e.Handle(), SkinEdit::kCaretTimer), 0u);
    EXPECT_FALSE(e.CaretVisible());
    EXPECT_NE(WindowRgb(w.hwnd(), x, y), 0x000000u);
}

TEST_F(EditBox, CopyCutAndPasteGoThroughTheClipboard) {
    TestWindow w;
    SkinEdit e;
    Make(e, w);
    TypeText(w.hwnd(), u"链接 k7m2");
    changes = 0;
    // A known value on the clipboard shows whether a copy wrote anything.
    ASSERT_TRUE(PutClipboard(L"before"));
    Ctrl(w.hwnd(), 'C');
    EXPECT_EQ(ClipboardText(), L"before") << "nothing selected, nothing copied";
    Ctrl(w.hwnd(), 'A');
    Ctrl(w.hwnd(), 'C');
    EXPECT_EQ(ClipboardText(), L"链接 k7m2");
    // Copying changes no text and raises no change event.
    EXPECT_EQ(changes, 0);
    KeyPress(w.hwnd(), VK_END);
    Chord(w.hwnd(), {VK_SHIFT}, VK_LEFT);
    Chord(w.hwnd(), {VK_SHIFT}, VK_LEFT);
    // Shift+Left twice from the end selects m2; the cut copies it and deletes it, which is one
    // change.
    Ctrl(w.hwnd(), 'X');
    EXPECT_EQ(ClipboardText(), L"m2");
    EXPECT_EQ(e.WideText(), L"链接 k7");
    EXPECT_EQ(changes, 1);
    KeyPress(w.hwnd(), VK_HOME);
    // Home puts the caret at 0, so the paste inserts m2 in front and leaves the caret after its 2
    // units.
    Ctrl(w.hwnd(), 'V');
    EXPECT_EQ(e.WideText(), L"m2链接 k7");
    EXPECT_EQ(e.Caret(), 2);
    EXPECT_EQ(changes, 2);
}

TEST_F(EditBox, APasteNeverTrustsTheClipboard) {
    using namespace std::string_view_literals;
    const struct {
        std::wstring_view clipboard;  // as another program left it
        int maxLength;
        std::wstring_view pasted;     // what arrives in an empty box
    } cases[] = {
        {L"链接: https://pan.example.com/s/1AbCdEf\r\n提取码: k7m2\0garbage after the end"sv, -1,
         L"链接: https://pan.example.com/s/1AbCdEf提取码: k7m2"},
        {L"a\rb\nc\r\nd", -1, L"abcd"},
        {L"x\xD800y\xDC00z😀", -1, L"xyz😀"},
        {L"abc😀def", 5, L"abc😀"},
        {L"abc😀def", 4, L"abc"},  // a pair is never split by the limit
        {L"abc", 0, L""},
        {L"\r\n", -1, L""},
    };
    // Worked cases: everything after an embedded NUL is dropped, CR and LF go wherever they are,
    // and lone halves vanish while a whole pair stays; with a limit of 5, abc plus the pair's 2
    // units fit, but with 4 the pair would make 5, so the paste stops there and d does not follow.
    for (const auto& c : cases) {
        TestWindow w;
        SkinEdit e;
        Make(e, w);
        // A limit of -1, the default, lets the whole clipboard text in.
        e.MaxLength(c.maxLength);
        changes = 0;
        ASSERT_TRUE(PutClipboard(c.clipboard));
        Ctrl(w.hwnd(), 'V');
        EXPECT_EQ(e.WideText(), c.pasted);
        // A paste that inserts nothing raises no change event.
        EXPECT_EQ(changes, c.pasted.empty() ? 0 : 1);
    }
}

TEST_F(EditBox, AnEmptyOrBusyClipboardChangesNothing) {
    TestWindow w;
    SkinEdit e;
    Make(e, w);
    TypeText(w.hwnd(), u"keep");
    Ctrl(w.hwnd(), 'A');
    changes = 0;
    // With no text on the clipboard the paste is dropped before the selection is touched.
    ASSERT_TRUE(EmptyTheClipboard());
    Ctrl(w.hwnd(), 'V');
    EXPECT_EQ(e.WideText(), L"keep");
    EXPECT_EQ(e.SelectedText(), L"keep") << "the selection is not deleted for nothing";

    // Another thread holds the clipboard open: the box cannot open it.
    ASSERT_TRUE(PutClipboard(L"new"));
    // Manual-reset events, both starting unset: one reports that the thread holds the clipboard,
    // and the other lets it go.
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr), release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // An open clipboard belongs to the thread that opened it until that thread closes it, so the
    // box's own OpenClipboard fails meanwhile.
    std::thread holder([&] {
        if (OpenClipboard(nullptr)) {
            SetEvent(opened);
            // The 10 second waits keep the test from hanging if a signal never comes.
            WaitForSingleObject(release, 10000);
            CloseClipboard();
        }
    });
    ASSERT_EQ(WaitForSingleObject(opened, 10000), WAIT_OBJECT_0);
    // Paste and cut both find the clipboard held by the other thread.
    Ctrl(w.hwnd(), 'V');
    Ctrl(w.hwnd(), 'X');
    SetEvent(release);
    holder.join();
    CloseHandle(opened);
    CloseHandle(release);
    EXPECT_EQ(e.WideText(), L"keep") << "a cut that could not copy must not lose the text";
    EXPECT_EQ(changes, 0);
    // Neither command wrote to the clipboard, which still holds what was put there before.
    EXPECT_EQ(ClipboardText(), L"new");
}

TEST_F(EditBox, PasswordModeShowsOneDotPerByteAndCopiesNothing) {
    TestWindow w;
    SkinEdit e, plain;
    Make(e, w, true);
    TypeText(w.hwnd(), u"a中😀b");
    EXPECT_EQ(e.WideText(), L"ab") << "only characters of one byte";
    // Each byte of the text shows as one dot, so a and b give two.
    EXPECT_EQ(e.DisplayedText(), L"●●");
    e.SetWideText(L"中a");  // set by the program: 2 + 1 bytes
    EXPECT_EQ(e.DisplayedText(), L"●●●");
    // A plain box holding three real dots gives the width that a password text of three bytes must
    // match.
    ASSERT_TRUE(plain.Create(w.id(), {20, 100, 200, 26}, L"●●●"));
    EXPECT_GT(e.ContentWidth(), 10.0f);
    EXPECT_FLOAT_EQ(e.ContentWidth(), plain.ContentWidth()) << "what is drawn is three dots";

    ASSERT_TRUE(PutClipboard(L"sentinel"));
    // Clicks inside the password box so that the commands go to it.
    LeftClick(w.hwnd(), kBox.x + 100, kBox.y + 13);
    Ctrl(w.hwnd(), 'A');
    Ctrl(w.hwnd(), 'C');
    Ctrl(w.hwnd(), 'X');
    // Neither copy nor cut touched the clipboard, and the cut left the text as it was.
    EXPECT_EQ(ClipboardText(), L"sentinel");
    EXPECT_EQ(e.WideText(), L"中a");
    ASSERT_TRUE(PutClipboard(L"x中y"));
    Ctrl(w.hwnd(), 'V');
    EXPECT_EQ(e.WideText(), L"xy") << "a paste keeps to the same characters";
}

TEST_F(EditBox, MaximumLengthLimitsTypingAndZeroBlocksIt) {
    TestWindow w;
    SkinEdit e;
    Make(e, w);
    // -1 is the default limit.
    EXPECT_EQ(e.MaxLength(), -1);
    e.MaxLength(3);
    // The limit counts UTF-16 units: after ab the pair would make 4, so it is skipped, while c,
    // typed on its own, still fits at 3.
    TypeText(w.hwnd(), u"ab😀c");  // the pair does not fit after "ab"
    EXPECT_EQ(e.WideText(), L"abc");
    // A limit of 0 blocks both typing and pasting, so no change event is raised.
    e.MaxLength(0);
    e.SetWideText(L"");
    changes = 0;
    TypeText(w.hwnd(), u"x");
    ASSERT_TRUE(PutClipboard(L"y"));
    Ctrl(w.hwnd(), 'V');
    EXPECT_EQ(e.WideText(), L"");
    EXPECT_EQ(changes, 0);
}

TEST_F(EditBox, ScrollingKeepsTheCaretInsideTheTextRect) {
    TestWindow w;
    const std::u16string text = u"https://pan.example.com/s/1AbCdEf?pwd=k7m2";
    constexpr int kWidths = 13;  // more than the widest character: the caret meets the edge at every pixel
    SkinEdit boxes[kWidths];
    // Boxes one pixel apart in width, so that the caret meets the right edge at every pixel near it.
    for (int i = 0; i < kWidths; ++i) {
        SkinEdit& e = boxes[i];
        // Each box is 90 plus i pixels wide, from 90 up to 102.
        Make(e, w, false, {20, 30, 90 + i, 26});
        TickControl(e.Handle(), SkinEdit::kCaretTimer);  // the caret shows and stays shown while typing
        const EditRectF r = e.TextRect();
        // Inside by its own account and on the surface: the drawn caret is not clipped away.
        auto inside = [&] {
            const EditRectF c = e.CaretBox();
            // The caret's left edge must lie within the text rect's last pixel column, and the
            // pixel at its middle must be black.
            return c.height > 0 && c.x >= r.x && c.x <= r.x + r.width - 1 &&
                   WindowRgb(w.hwnd(), 20 + static_cast<int>(c.x), 30 + static_cast<int>(c.y + c.height / 2)) == 0;
        };
        for (char16_t c : text) {
            TypeText(w.hwnd(), std::u16string(1, c));
            ASSERT_TRUE(inside()) << "width " << 90 + i << ", after " << e.Caret() << " characters, caret at "
                                  << e.CaretBox().x;
        }
        // Every box but the last is destroyed before the next is made at the same place; the last
        // one stays for the key checks.
        if (i < kWidths - 1) e.Destroy();
    }
    SkinEdit& e = boxes[kWidths - 1];
    const EditRectF r = e.TextRect();
    auto inside = [&] {
        const EditRectF c = e.CaretBox();
        return c.height > 0 && c.x >= r.x && c.x <= r.x + r.width - 1 &&
               WindowRgb(w.hwnd(), 20 + static_cast<int>(c.x), 30 + static_cast<int>(c.y + c.height / 2)) == 0;
    };
    // Typing the whole link has scrolled the text left, so the origin lies left of the text rect.
    EXPECT_LT(e.ScrollOrigin(), r.x) << "the start has scrolled out";
    const int n = static_cast<int>(text.size());
    // Expected carets: Delete at 1 removes one character, shortening the text to n - 1, so the
    // later End gives n - 1 and Back then n - 2.
    const std::vector<std::pair<UINT, int>> keys = {{VK_HOME, 0},     {VK_END, n},   {VK_LEFT, n - 1},
                                                    {VK_HOME, 0},     {VK_RIGHT, 1}, {VK_DELETE, 1},
                                                    {VK_END, n - 1},  {VK_BACK, n - 2}};
    for (auto [key, caret] : keys) {
        KeyPress(w.hwnd(), key);
        EXPECT_EQ(e.Caret(), caret);
        EXPECT_TRUE(inside()) << "key " << key << ", caret at " << e.CaretBox().x;
    }
    KeyPress(w.hwnd(), VK_HOME);
    EXPECT_EQ(e.ScrollOrigin(), r.x + 2) << "back at the start, two pixels in";
    KeyPress(w.hwnd(), VK_END);
    // Deletes one character at a time from the end, checking the caret after each, until the text
    // is empty.
    while (e.Caret() > 0) {
        KeyPress(w.hwnd(), VK_BACK);
        ASSERT_TRUE(inside()) << "deleting, caret at " << e.CaretBox().x;
    }
    EXPECT_EQ(e.WideText(), L"");
    // An empty text scrolls back to the origin of the start.
    EXPECT_EQ(e.ScrollOrigin(), r.x + 2);
}

TEST_F(EditBox, TheFrameLightsUpWhileHotOrFocused) {
    TestWindow w;
    SkinEdit e;
    ASSERT_TRUE(e.Create(w.id(), kBox, L"abc"));
    const int x = kBox.x + 1, y = kBox.y + kBox.height / 2;  // the inner frame line
    auto blue = [&] {
        const WinColour c = WindowRgb(w.hwnd(), x, y);
        // Lit means blue above 230 and red below 30.
        return (c & 0xFF) > 230 && ((c >> 16) & 0xFF) < 30;
    };
    EXPECT_FALSE(blue());
    // The default frame is ARGB (128, 0, 0, 0): half of the window's 0xF0 leaves about 0x78 in
    // each channel, with 2 either way allowed for rounding.
    EXPECT_NEAR(static_cast<int>(WindowRgb(w.hwnd(), x, y) & 0xFF), 0x78, 2) << "ARGB (128, 0, 0, 0) over the window";
    // Hovering lights the frame, and moving away turns it off again.
    MouseMove(w.hwnd(), kBox.x + 50, y);
    EXPECT_TRUE(blue()) << std::hex << WindowRgb(w.hwnd(), x, y);
    MouseMove(w.hwnd(), 5, 5);
    EXPECT_FALSE(blue());
    // Once clicked, the box keeps the lit frame with the mouse elsewhere, because it has the
    // focus.
    LeftClick(w.hwnd(), kBox.x + 50, y);
    MouseMove(w.hwnd(), 5, 5);
    EXPECT_TRUE(blue()) << "focused";
    // Disabling unlights the frame, stops the caret timer and refuses both typing and Backspace.
    e.Disabled(true);
    EXPECT_FALSE(blue());
    EXPECT_EQ(ControlTimerSystemId(e.Handle(), SkinEdit::kCaretTimer), 0u) << "no caret while disabled";
    TypeText(w.hwnd(), u"x");
    KeyPress(w.hwnd(), VK_BACK);
    EXPECT_EQ(e.WideText(), L"abc") << "a disabled box takes no input";
    // Enabling again while the focus is still held restarts the caret timer.
    e.Disabled(false);
    EXPECT_NE(ControlTimerSystemId(e.Handle(), SkinEdit::kCaretTimer), 0u) << "still focused: it blinks again";
}

TEST_F(EditBox, TheIconKeepsItsMarginWhenTheBoxMovesOrGrows) {
    TestWindow w;
    SkinEdit e;
    const std::string_view icon = BuiltinResource(kMenuDownloadResource);
    ASSERT_TRUE(e.Create(w.id(), kBox, L"abc", {}, std::nullopt, std::nullopt, std::nullopt, 0xFFFFFFFF, 1,
                         ByteSet(icon)));
    // With a picture the text rect starts at 23, 20 pixels further in than the 3 of a plain box,
    // and is 200 - 26 = 174 wide and 26 - 6 = 20 high.
    EXPECT_EQ(e.TextRect(), (EditRectF{23, 3, 174, 20}));
    // At least 40 of the 256 pixels where the icon sits are not white.
    EXPECT_GT(16 * 16 - CountRgb(w.hwnd(), {kBox.x + 4, kBox.y + 5, 16, 16}, 0xFFFFFF), 40) << "the icon is drawn";
    e.Move(60, 120);
    // The text rect is in box coordinates, so moving the box leaves it unchanged.
    EXPECT_EQ(e.TextRect(), (EditRectF{23, 3, 174, 20}));
    EXPECT_EQ(WindowRgb(w.hwnd(), kBox.x + 100, kBox.y + 10), 0xF0F0F0u) << "nothing left at the old place";
    // Growing to 150 by 30 keeps the start at 23: 150 - 26 = 124 wide and 30 - 6 = 24 high.
    e.Move(std::nullopt, std::nullopt, 150, 30);
    EXPECT_EQ(e.TextRect(), (EditRectF{23, 3, 124, 24}));
    SkinEdit plain;
    // Bytes that are not a picture give no icon, so 100 by 24 yields 3, 3 and then 100 - 6 by 24 -
    // 6.
    ASSERT_TRUE(plain.Create(w.id(), {20, 20, 100, 24}, L"", {}, std::nullopt, std::nullopt, std::nullopt, 0, 1, "not a picture"));
    EXPECT_EQ(plain.TextRect(), (EditRectF{3, 3, 94, 18})) << "no picture, no margin";
}

TEST_F(EditBox, PropertiesRoundTrip) {
    TestWindow w;
    SkinEdit e;
    ASSERT_TRUE(e.Create(w.id(), kBox, L"ab  cd"));
    std::vector<PropertyDescriptor> d;
    e.DescribeProperties(&d);
    // Four colours and one font spec, in this order.
    ASSERT_EQ(d.size(), 5u);
    const char* keys[] = {"SelectBkgColor", "SelectColor", "FarmeColor", "BkgColor", "StringFormat"};
    const char* captions[] = {"选中背景颜色", "选中文本颜色", "边框颜色", "背景颜色", "文本格式"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(d[i].key, keys[i]);
        EXPECT_EQ(d[i].caption, PropertyText(captions[i]));
        EXPECT_EQ(d[i].kind, i < 4 ? PropertyKind::kArgbColour : PropertyKind::kFontSpec);
    }
    // Defaults: the selection background matches kSelectionRgb, and the frame is ARGB (128, 0, 0,
    // 0), as the frame test reads it.
    EXPECT_EQ(d[0].value, WriteInteger(static_cast<std::int32_t>(0xFF0080FFu)));
    EXPECT_EQ(d[2].value, WriteInteger(static_cast<std::int32_t>(0x80000000u)));

    const PropertyList list = {{"SelectBkgColor", "-16711936"},  // 0xFF00FF00
                               {"FarmeColor", "-33554432"},
                               {"bkgcolor", "5"},                // keys are case-sensitive
                               {"BkgColor", "-1"},
                               {"StringFormat", PropertyText("1^宋体^14^-16777216^-1")}};
    EXPECT_EQ(e.ApplyProperties(list), 5);
    EXPECT_EQ(e.SelectionBackground(), 0xFF00FF00u);
    EXPECT_EQ(e.FrameColour(), 0xFE000000u);
    // -1 is all bits set, 0xFFFFFFFF.
    EXPECT_EQ(e.BackgroundColour(), 0xFFFFFFFFu);
    EXPECT_EQ(e.StringFormat().size, 14);
    EXPECT_EQ(e.StringFormat().face, L"宋体");
    e.DescribeProperties(&d);
    EXPECT_EQ(d[1].value, WriteInteger(static_cast<std::int32_t>(0xFE000000u))) << "untouched";
    EXPECT_EQ(d[2].value, "-33554432");
    EXPECT_EQ(d[4].value, PropertyText("1^宋体^14^-16777216^-1"));

    e.SetFocus();
    SendMessageW(w.hwnd(), WM_KEYDOWN, 'A', 0);  // no Ctrl: not a command
    Ctrl(w.hwnd(), 'A');
    // The new selection colour is pure green, so its exact RGB can be counted.
    EXPECT_GT(CountRgb(w.hwnd(), kBox, 0x00FF00), 30) << "the selection is drawn in the new colour";
    // A point near the top right corner, inside the frame, shows the new white fill.
    EXPECT_EQ(WindowRgb(w.hwnd(), kBox.x + kBox.width - 4, kBox.y + 4), 0xFFFFFFu) << "the new fill";
}

// The boxes in their states, on the program's own background, in both built-in skins.
TEST_F(EditBox, Screenshots) {
    const struct {
        std::string_view skin;
        const wchar_t* name;
    } skins[] = {{kDefaultSkinResource, L"default"}, {kSecondSkinResource, L"second"}};
    const FontSpec input = MakeFontSpec(0x1001u);  // the program's input style: bold with a glow
    for (const auto& s : skins) {
        // Each skin is loaded before its window is made, and the default skin is loaded again
        // after the loop so that later tests draw with it.
        LoadSkin(BuiltinResource(s.skin));
        SkinWindowOptions o;
        o.rect = UiRect{100, 100, 420, 330};
        o.title = L"Edit boxes";
        o.style = WindowStyle::kCloseButton | WindowStyle::kMinimiseButton;
        o.background = ByteSet(BuiltinResource(kBackgroundResource));
        o.backgroundStyle = 2;
        TestWindow w(o, true);
        SkinEdit boxes[7];
        const std::wstring link = L"https://pan.example.com/s/1AbCdEf";
        const int x = 30, width = 300, height = 24;
        // The boxes stack 38 pixels apart from y 44, each 300 by 24.
        auto at = [&](int i) { return UiRect{x, 44 + i * 38, width, height}; };
        ASSERT_TRUE(boxes[0].Create(w.id(), at(0), L"", input));
        ASSERT_TRUE(boxes[1].Create(w.id(), at(1), L"链接: " + link + L" 提取码: k7m2", input));
        ASSERT_TRUE(boxes[2].Create(w.id(), at(2), link, input));
        ASSERT_TRUE(boxes[3].Create(w.id(), at(3), L"提取码 k7m2", input));
        // The password box shows one dot per byte of its text.
        ASSERT_TRUE(boxes[4].Create(w.id(), at(4), L"k7m2中", input, std::nullopt, std::nullopt, std::nullopt, 0, 0, {}, true));
        ASSERT_TRUE(boxes[5].Create(w.id(), at(5), L"下载地址", input, std::nullopt, std::nullopt, std::nullopt,
                                    MakeArgb(200, 255, 255, 255), 1, ByteSet(BuiltinResource(kMenuDownloadResource))));
        ASSERT_TRUE(boxes[6].Create(w.id(), at(6), L"不可用 disabled", input, std::nullopt, std::nullopt, std::nullopt,
                                    0, 0, {}, false, std::nullopt, true, true));
        // A selection made with the mouse; the fourth box focused with its caret shown.
        const UiRect sel = at(2);
        // A drag across the link box leaves a selection for the picture.
        LeftDrag(w.hwnd(), sel.x + 60, sel.y + 12, sel.x + 200, sel.y + 12);
        const UiRect caret = at(3);
        LeftClick(w.hwnd(), caret.x + caret.width - 10, caret.y + 12);
        // One tick after the click shows the caret in the fourth box.
        TickControl(boxes[3].Handle(), SkinEdit::kCaretTimer);
        ASSERT_TRUE(boxes[3].CaretVisible());
        ASSERT_NE(boxes[2].SelectionLength(), 0);
        // SaveWindowPng writes the window's surface under screenshots, one file per skin.
        EXPECT_TRUE(SaveWindowPng(w.hwnd(), std::wstring(L"screenshots\\controls-edit-") + s.name + L".png"));
    }
    LoadSkin(BuiltinResource(kDefaultSkinResource));
}

}  // namespace
