// SkinEdit — the single-line text box: its own blinking caret, selection by mouse and keys, the clipboard
// (Ctrl+A, C, X, V), a password mode, a maximum length, an optional 16 x 16 icon at the left and a frame that
// lights up in the toolkit's blue while the mouse is over the box or it has the keyboard focus. Every change
// the user makes to the content is reported as ControlEvent 17.
//
// The content is UTF-16 throughout. Characters arrive one UTF-16 unit per WM_CHAR (IME results too, the
// window turns WM_IME_CHAR into WM_CHAR), so a high surrogate waits for its low half and the pair goes in as
// one character; a lone half is never stored. Caret, selection and deletion step over a surrogate pair as one
// character. `Text()` gives the content in our text encoding (GBK + GB18030), and password mode shows one
// password character per byte of that form, so the display does not tell how many of them are wide.
//
// Positions (caret, anchor, maximum length) count UTF-16 units. The text is drawn from a horizontal origin
// that scrolls so that the caret stays inside the text rectangle.
//
// Ctrl, Shift and Alt are read from the keyboard itself when a key arrives (GetAsyncKeyState), through
// EditKeyHeld below; synthetic key messages do not change that state, so tests answer for it with
// SetEditKeyHeldProbe.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/TextCodec.h"
#include "base/WinOwners.h"
#include "controls/Properties.h"
#include "controls/SkinControl.h"
#include "skin/TextResources.h"
#include "skin/ToolkitDefaults.h"

// A rectangle in fractional pixels (text is measured in them).
struct EditRectF {
    float x = 0, y = 0, width = 0, height = 0;
    friend constexpr bool operator==(const EditRectF&, const EditRectF&) = default;
};

// Whether the key is held down now, as the edit box asks it: the probe when one is set, else the keyboard.
bool EditKeyHeld(int virtualKey);
// Replaces the probe (tests); an empty function hands the question back to the keyboard. Returns the old one.
std::function<bool(int)> SetEditKeyHeldProbe(std::function<bool(int)> probe);

class SkinEdit final : public SkinControl {
public:
    // How LayoutContent places the text origin.
    enum LayoutMode : int {
        kLayoutStart = 0,       // after typing, pasting, setting the text: the start shown unless a big insert
        kLayoutMeasure = 1,     // measures only
        kLayoutAfterDelete = 2, // caret kept inside, and no empty room left on the right while scrolled
        kLayoutCaretMove = 3,   // the caret kept inside by the smallest shift
        kLayoutFollowCaret = 4, // the caret brought back inside the text rectangle
    };

    SkinEdit();
    ~SkinEdit() override;

    // Creates the box on `parent`. Omitted colours: selection background ARGB (255, 0, 128, 255), selected text
    // the font's colour, frame ARGB (128, 0, 0, 0). A font of size 0 is the default font. `iconMode` 1 with
    // decodable `icon` bytes draws the picture at the left. The password character defaults to "●". False
    // when the control is already created or the parent is not alive.
    bool Create(UiObjectId parent, UiRect bounds, const std::wstring& text = L"", const FontSpec& font = {},
                std::optional<ArgbColour> selectionBackground = std::nullopt,
                std::optional<ArgbColour> selectionText = std::nullopt,
                std::optional<ArgbColour> frameColour = std::nullopt, ArgbColour backgroundColour = 0,
                int iconMode = 0, const ByteSet& icon = {}, bool passwordMode = false,
                std::optional<std::wstring> passwordCharacter = std::nullopt, bool visible = true,
                bool disabled = false);

    // ---- own operations ----------------------------------------------------------------------------------
    // The maximum length in UTF-16 units; -1 (any negative value) is unlimited. Returns the current value.
    int MaxLength(std::optional<int> value = std::nullopt);
    // Where the text is drawn (control coordinates); lays the content out again and redraws.
    void SetTextRect(EditRectF rect);
    // Drawn instead of the frame and fill; null removes it. The previous picture is released.
    void SetBackgroundPicture(UniqueGpBitmap picture);
    bool ShowFrame(std::optional<bool> on = std::nullopt);
    bool DrawBackground(std::optional<bool> on = std::nullopt);
    // The caret position for a point (control coordinates): the most characters whose width ends left of it.
    [[nodiscard]] int CharIndexAt(std::intptr_t packedPoint);
    void LayoutContent(int mode);

    // ---- properties ------------------------------------------------------------------------------------
    FontSpec StringFormat(std::optional<FontSpec> spec = std::nullopt);
    int ApplyProperties(const PropertyList& list);
    void DescribeProperties(std::vector<PropertyDescriptor>* out) const;
    ArgbColour SelectionBackground(std::optional<ArgbColour> colour = std::nullopt);
    ArgbColour SelectionTextColour(std::optional<ArgbColour> colour = std::nullopt);
    ArgbColour FrameColour(std::optional<ArgbColour> colour = std::nullopt);
    ArgbColour BackgroundColour(std::optional<ArgbColour> colour = std::nullopt);

    // ---- state, for the application and tests ---------------------------------------------------------------
    [[nodiscard]] int Caret() const noexcept { return caret_; }
    [[nodiscard]] int SelectionAnchor() const noexcept { return anchor_; }
    [[nodiscard]] int SelectionLength() const noexcept { return selectionLength_; }
    [[nodiscard]] std::wstring SelectedText() const;
    [[nodiscard]] bool PasswordMode() const noexcept { return password_; }
    [[nodiscard]] bool CaretVisible() const noexcept { return caretVisible_; }
    [[nodiscard]] EditRectF TextRect() const noexcept { return textRect_; }
    // The horizontal origin the text is drawn from.
    [[nodiscard]] float ScrollOrigin() const noexcept { return scroll_.x; }
    // The caret's line as last drawn (x, top, 1, height); empty while it is hidden.
    [[nodiscard]] EditRectF CaretBox() const noexcept { return caretBox_; }
    // What is drawn: the content, or one password character per byte of its GBK form.
    [[nodiscard]] std::wstring DisplayedText() const;
    // The width of the displayed text as measured with the text style.
    [[nodiscard]] float ContentWidth();

    // ---- overridden base operations -----------------------------------------------------------------------
    void SetWideText(const std::wstring& text) override;
    [[nodiscard]] std::wstring WideText() const override { return content_; }

    void OnLeftDown(std::intptr_t point) override;
    void OnLeftUp(std::intptr_t point) override;
    void OnMouseMove(std::intptr_t point) override;
    void OnKeyDown(int virtualKey) override;
    void OnChar(int code) override;
    void Paint(Gdiplus::GpGraphics* graphics) override;
    void OnMoved() override;
    void OnResized() override;
    void OnTimer(std::intptr_t id, std::intptr_t value) override;
    void OnDestroy() override;
    void OnGotFocus(UiObjectId previous) override;
    void OnLostFocus(UiObjectId next) override;
    void OnEnable(bool enabled) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;

    static constexpr std::intptr_t kCaretTimer = 2;
    static constexpr int kCaretIntervalMs = 500;

private:
    // One character boundary of the content and where it falls in the displayed string.
    struct LayoutRecord {
        int content = 0;         // UTF-16 offset in the content
        int display = 0;         // UTF-16 offset in the displayed string
        float width = -1;        // width of the displayed string up to here; negative until measured
    };

    static const std::vector<PropertyField<SkinEdit>>& PropertyTable();
    void ResetState();
    void BuildStyles();
    void AddLayoutRecord(int content, int display);
    void UpdateLayoutRecords();
    [[nodiscard]] int RecordIndex(int contentPosition) const;
    float WidthUpTo(int contentPosition);
    float MeasureDisplay(std::wstring_view text);
    void ComputeLineBox();
    [[nodiscard]] EditRectF DefaultTextRect() const;
    [[nodiscard]] bool HasIcon() const noexcept { return iconMode_ == 1 && icon_.valid(); }
    [[nodiscard]] bool Lit() const;

    void DrawBack(Gdiplus::GpGraphics* g);
    void DrawFrame(Gdiplus::GpGraphics* g);
    void ClipToText(Gdiplus::GpGraphics* g);
    void DrawSelection(Gdiplus::GpGraphics* g);
    void DrawContent(Gdiplus::GpGraphics* g);
    void DrawCaret(Gdiplus::GpGraphics* g);
    void MeasureSelection();
    [[nodiscard]] UiRect SelectionPixels() const;  // the selection box on whole pixels

    // Editing. Each returns whether the content changed.
    [[nodiscard]] int SelectionStart() const noexcept;
    [[nodiscard]] int SelectionEnd() const noexcept;
    bool DeleteSelection();
    bool DeleteCharacter(bool before);
    bool InsertText(std::wstring_view text);
    bool CopySelection();
    bool Paste();
    void MoveCaret(int to, bool extend);
    [[nodiscard]] int PreviousBoundary(int position) const;
    [[nodiscard]] int NextBoundary(int position) const;
    [[nodiscard]] bool Accepts(std::wstring_view character) const;
    void ContentChanged(int mode);
    void SetIBeam();

    std::wstring content_;
    std::wstring passwordDisplay_;
    TextResources style_;
    TextResources selectedStyle_;
    TextResources disabledStyle_;
    ArgbColour selectionBackground_ = 0xFF0080FFu;
    ArgbColour selectionText_ = 0;
    ArgbColour frameColour_ = 0x80000000u;
    int caret_ = 0;
    EditRectF caretBox_;
    bool caretVisible_ = false;
    EditRectF scroll_{5.0f, 0, 0, 0};
    EditRectF textRect_;
    ArgbColour background_ = 0;
    int anchor_ = 0;
    int selectionLength_ = 0;
    EditRectF selectionBox_;
    UniqueGpBitmap backgroundPicture_;
    bool showFrame_ = true;
    bool drawBackground_ = true;
    bool password_ = false;
    int maxLength_ = -1;
    std::wstring passwordCharacter_ = L"\u25CF";
    int iconMode_ = 0;
    UniqueGpBitmap icon_;

    std::vector<LayoutRecord> records_;
    float lineTop_ = 0;
    float lineHeight_ = 0;
    wchar_t pendingHighSurrogate_ = 0;
    bool focused_ = false;
    bool capturing_ = false;
};
