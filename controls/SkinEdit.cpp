#include "controls/SkinEdit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "skin/Drawing.h"
#include "skin/SkinImageSet.h"

// ---- [SECTION] text helpers, keyboard and clipboard -----------------------------------------------------

namespace {

constexpr ArgbColour kLitOuter = MakeArgb(50, 4, 161, 251);
constexpr ArgbColour kLitInner = MakeArgb(250, 4, 161, 251);
constexpr ArgbColour kCaretColour = MakeArgb(255, 0, 0, 0);
constexpr int kIconSize = 16;
constexpr int kIconMargin = 20;
constexpr float kTextPadding = 2.0f;

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Units of the character that starts at `at`: 2 for a surrogate pair, else 1.
size_t CharacterUnits(std::wstring_view text, size_t at) {
    return at + 1 < text.size() && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]) ? 2 : 1;
}

// What SetWideText keeps of a text: everything but the "\r\n" pairs.
std::wstring WithoutCrLf(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

int GbkBytes(std::wstring_view character) { return static_cast<int>(TextFromWide(character).size()); }

std::function<bool(int)>& KeyProbe() {
    static std::function<bool(int)> probe;
    return probe;
}

// The clipboard open for one operation and closed on every way out. Another program (a clipboard manager,
// Wine's bridge to the X selection) may hold it open for a moment, so opening is tried a few times within
// about a twentieth of a second before the operation gives up.
class ClipboardSession {
public:
    explicit ClipboardSession(HWND owner) noexcept {
        for (int attempt = 0; attempt < 10 && !open_; ++attempt) {
            if (attempt > 0) Sleep(5);
            open_ = OpenClipboard(owner) != FALSE;
        }
    }
    ~ClipboardSession() {
        if (open_) CloseClipboard();
    }
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;
    [[nodiscard]] bool open() const noexcept { return open_; }

private:
    bool open_ = false;
};

// A global memory block locked for reading or writing and unlocked on every way out.
class GlobalLockScope {
public:
    explicit GlobalLockScope(HGLOBAL memory) noexcept : memory_(memory), data_(memory ? GlobalLock(memory) : nullptr) {}
    ~GlobalLockScope() {
        if (data_) GlobalUnlock(memory_);
    }
    GlobalLockScope(const GlobalLockScope&) = delete;
    GlobalLockScope& operator=(const GlobalLockScope&) = delete;
    [[nodiscard]] void* data() const noexcept { return data_; }

private:
    HGLOBAL memory_;
    void* data_;
};

// The clipboard's text, read without trusting it: no text when it cannot be opened or holds none; the
// text ends at its first NUL and never runs past the block's own size.
std::optional<std::wstring> ReadClipboardText(HWND owner) {
    ClipboardSession clipboard(owner);
    if (!clipboard.open()) return std::nullopt;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data) return std::nullopt;
    GlobalLockScope lock(data);
    const auto* units = static_cast<const wchar_t*>(lock.data());
    if (!units) return std::nullopt;
    const size_t capacity = GlobalSize(data) / sizeof(wchar_t);
    size_t length = 0;
    while (length < capacity && units[length] != L'\0') ++length;
    return std::wstring(units, length);
}

bool WriteClipboardText(HWND owner, std::wstring_view text) {
    UniqueHGlobal memory(GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t)));
    if (!memory) return false;
    {
        GlobalLockScope lock(memory.get());
        auto* units = static_cast<wchar_t*>(lock.data());
        if (!units) return false;
        std::memcpy(units, text.data(), text.size() * sizeof(wchar_t));
        units[text.size()] = L'\0';
    }
    ClipboardSession clipboard(owner);
    if (!clipboard.open() || !EmptyClipboard()) return false;
    if (!SetClipboardData(CF_UNICODETEXT, memory.get())) return false;
    (void)memory.release();  // the clipboard owns the block now
    return true;
}

// The text-drawing objects of an edit box: one line, no padding around the text (so measured widths are
// where the glyphs are), always from the left (the box scrolls its content instead of aligning it) and in
// the middle of the text rectangle's height, where a single line of an entry field belongs.
TextResources MakeEditStyle(const FontSpec& spec) {
    TextResources r = MakeTextResources(spec, true, true);
    if (r.format) {
        gdip::GdipSetStringFormatAlign(r.format.get(), Gdiplus::StringAlignmentNear);
        gdip::GdipSetStringFormatLineAlign(r.format.get(), Gdiplus::StringAlignmentCenter);
    }
    return r;
}

ArgbColour HalfAlpha(ArgbColour c) { return (c & 0x00FFFFFFu) | (ArgbColour{static_cast<std::uint8_t>(ArgbAlpha(c) / 2)} << 24); }

// The graphics' text rendering hint set as text is drawn, for measuring, and put back afterwards.
class MeasureHintScope {
public:
    explicit MeasureHintScope(Gdiplus::GpGraphics* graphics) : graphics_(graphics) {
        if (gdip::GdipGetTextRenderingHint(graphics_, &previous_) == Gdiplus::Ok)
            gdip::GdipSetTextRenderingHint(graphics_, static_cast<Gdiplus::TextRenderingHint>(TextRenderingHint()));
        else
            graphics_ = nullptr;
    }
    ~MeasureHintScope() {
        if (graphics_) gdip::GdipSetTextRenderingHint(graphics_, previous_);
    }
    MeasureHintScope(const MeasureHintScope&) = delete;
    MeasureHintScope& operator=(const MeasureHintScope&) = delete;

private:
    Gdiplus::GpGraphics* graphics_;
    Gdiplus::TextRenderingHint previous_{};
};

// Measures with the control's own graphics, or the screen's before the control has a surface.
Gdiplus::RectF MeasureBox(Gdiplus::GpGraphics* graphics, const TextResources& style, std::wstring_view text,
                          Gdiplus::RectF layout) {
    Gdiplus::RectF bounds(0, 0, 0, 0);
    if (!style.font || !style.format || text.empty()) return bounds;
    WindowDc screen;
    UniqueGpGraphics screenGraphics;
    if (!graphics) {
        screen = WindowDc(nullptr);
        if (gdip::GdipCreateFromHDC(screen.get(), screenGraphics.put()) != Gdiplus::Ok) return bounds;
        graphics = screenGraphics.get();
    }
    MeasureHintScope hint(graphics);
    gdip::GdipMeasureString(graphics, text.data(), static_cast<INT>(std::min<size_t>(text.size(), INT_MAX)),
                            style.font.get(), &layout, style.format.get(), &bounds, nullptr, nullptr);
    return bounds;
}

}  // namespace

bool EditKeyHeld(int virtualKey) {
    if (KeyProbe()) return KeyProbe()(virtualKey);
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

std::function<bool(int)> SetEditKeyHeldProbe(std::function<bool(int)> probe) {
    std::function<bool(int)> previous = std::move(KeyProbe());
    KeyProbe() = std::move(probe);
    return previous;
}

// ---- [SECTION] life ---------------------------------------------------------------------------------------

SkinEdit::SkinEdit() = default;

SkinEdit::~SkinEdit() {
    // Leave the list before the members go: the base's destructor would be too late for our fields.
    Destroy();
}

void SkinEdit::ResetState() {
    content_.clear();
    passwordDisplay_.clear();
    ReleaseTextResources(style_);
    ReleaseTextResources(selectedStyle_);
    ReleaseTextResources(disabledStyle_);
    style_.spec = selectedStyle_.spec = disabledStyle_.spec = FontSpec{};
    selectionBackground_ = MakeArgb(255, 0, 128, 255);
    selectionText_ = 0;
    frameColour_ = MakeArgb(128, 0, 0, 0);
    caret_ = 0;
    caretBox_ = {};
    caretVisible_ = false;
    scroll_ = {5.0f, 0, 0, 0};
    textRect_ = {};
    background_ = 0;
    anchor_ = 0;
    selectionLength_ = 0;
    selectionBox_ = {};
    backgroundPicture_.reset();
    showFrame_ = true;
    drawBackground_ = true;
    password_ = false;
    maxLength_ = -1;
    passwordCharacter_ = L"\u25CF";
    iconMode_ = 0;
    icon_.reset();
    records_.clear();
    lineTop_ = lineHeight_ = 0;
    pendingHighSurrogate_ = 0;
    focused_ = false;
    capturing_ = false;
}

bool SkinEdit::Create(UiObjectId parent, UiRect bounds, const std::wstring& text, const FontSpec& font,
                      std::optional<ArgbColour> selectionBackground, std::optional<ArgbColour> selectionText,
                      std::optional<ArgbColour> frameColour, ArgbColour backgroundColour, int iconMode,
                      const ByteSet& icon, bool passwordMode, std::optional<std::wstring> passwordCharacter,
                      bool visible, bool disabled) {
    if (Created()) return false;
    if (!Attach(parent, bounds, L"", true, visible, disabled)) return false;
    ResetState();
    style_.spec = font.size == 0 ? DefaultFontSpec() : font;
    selectionBackground_ = selectionBackground.value_or(MakeArgb(255, 0, 128, 255));
    selectionText_ = selectionText.value_or(style_.spec.colour);
    frameColour_ = frameColour.value_or(MakeArgb(128, 0, 0, 0));
    background_ = backgroundColour;
    iconMode_ = iconMode;
    if (iconMode == 1) icon_ = DecodeImage(icon, kIconSize, kIconSize);
    password_ = passwordMode;
    if (passwordCharacter && !passwordCharacter->empty()) passwordCharacter_ = *passwordCharacter;
    content_ = WithoutCrLf(text);
    BuildStyles();
    textRect_ = DefaultTextRect();
    UpdateLayoutRecords();
    ComputeLineBox();
    LayoutContent(kLayoutStart);
    LayoutContent(kLayoutFollowCaret);
    Redraw();
    return true;
}

void SkinEdit::OnDestroy() {
    if (capturing_) ReleaseMouse();
    ResetState();
}

void SkinEdit::BuildStyles() {
    const FontSpec spec = style_.spec;
    style_ = MakeEditStyle(spec);
    FontSpec selected = spec;
    selected.colour = selectionText_;
    selectedStyle_ = MakeEditStyle(selected);
    FontSpec greyed = spec;
    greyed.colour = HalfAlpha(spec.colour);
    greyed.secondColour = HalfAlpha(spec.secondColour);
    disabledStyle_ = MakeEditStyle(greyed);
    for (LayoutRecord& r : records_) r.width = -1;
}

EditRectF SkinEdit::DefaultTextRect() const {
    const float margin = HasIcon() ? static_cast<float>(kIconMargin) : 0.0f;
    return {3.0f + margin, 3.0f, static_cast<float>(Width()) - 6.0f - margin, static_cast<float>(Height()) - 6.0f};
}

// ---- [SECTION] own operations -----------------------------------------------------------------------------

int SkinEdit::MaxLength(std::optional<int> value) {
    if (value) maxLength_ = *value < 0 ? -1 : *value;
    return maxLength_;
}

void SkinEdit::SetTextRect(EditRectF rect) {
    textRect_ = rect;
    ComputeLineBox();
    LayoutContent(kLayoutStart);
    LayoutContent(kLayoutFollowCaret);
    Redraw();
}

void SkinEdit::SetBackgroundPicture(UniqueGpBitmap picture) { backgroundPicture_ = std::move(picture); }

bool SkinEdit::ShowFrame(std::optional<bool> on) {
    if (on) showFrame_ = *on;
    return showFrame_;
}

bool SkinEdit::DrawBackground(std::optional<bool> on) {
    if (on) drawBackground_ = *on;
    return drawBackground_;
}

std::wstring SkinEdit::SelectedText() const {
    return content_.substr(static_cast<size_t>(SelectionStart()), static_cast<size_t>(SelectionEnd() - SelectionStart()));
}

std::wstring SkinEdit::DisplayedText() const { return password_ ? passwordDisplay_ : content_; }

// ---- [SECTION] measuring and scrolling ---------------------------------------------------------------------

void SkinEdit::AddLayoutRecord(int content, int display) { records_.push_back({content, display, -1}); }

void SkinEdit::UpdateLayoutRecords() {
    records_.clear();
    passwordDisplay_.clear();
    AddLayoutRecord(0, 0);
    int display = 0;
    for (size_t i = 0; i < content_.size();) {
        const size_t units = CharacterUnits(content_, i);
        if (password_) {
            const int bytes = GbkBytes(std::wstring_view(content_).substr(i, units));
            for (int b = 0; b < bytes; ++b) passwordDisplay_ += passwordCharacter_;
            display += bytes * static_cast<int>(passwordCharacter_.size());
        } else {
            display += static_cast<int>(units);
        }
        i += units;
        AddLayoutRecord(static_cast<int>(i), display);
    }
}

int SkinEdit::RecordIndex(int contentPosition) const {
    auto it = std::lower_bound(records_.begin(), records_.end(), contentPosition,
                               [](const LayoutRecord& r, int position) { return r.content < position; });
    if (it == records_.end()) return static_cast<int>(records_.size()) - 1;
    return static_cast<int>(it - records_.begin());
}

float SkinEdit::MeasureDisplay(std::wstring_view text) {
    return MeasureBox(Graphics(), style_, text, Gdiplus::RectF(0, 0, 0, 0)).Width;
}

float SkinEdit::WidthUpTo(int contentPosition) {
    if (records_.empty()) return 0;
    LayoutRecord& r = records_[static_cast<size_t>(RecordIndex(contentPosition))];
    if (r.width < 0) {
        const std::wstring& shown = password_ ? passwordDisplay_ : content_;
        r.width = MeasureDisplay(std::wstring_view(shown).substr(0, static_cast<size_t>(r.display)));
    }
    return r.width;
}

float SkinEdit::ContentWidth() { return WidthUpTo(static_cast<int>(content_.size())); }

void SkinEdit::ComputeLineBox() {
    Gdiplus::GpGraphics* g = Graphics();
    float height = 0;
    if (style_.font) {
        if (g)
            gdip::GdipGetFontHeight(style_.font.get(), g, &height);
        else
            gdip::GdipGetFontHeightGivenDPI(style_.font.get(), 96.0f, &height);
    }
    // Where the line sits in the text rectangle follows the style's line alignment; one sample character
    // finds it as drawing will place it.
    const Gdiplus::RectF layout(0, std::floor(textRect_.y), 100000.0f, std::floor(textRect_.height));
    const Gdiplus::RectF box = MeasureBox(g, style_, L"\u4E2D", layout);
    lineHeight_ = height > 0 ? height : box.Height;
    lineTop_ = box.Height > 0 ? box.Y + (box.Height - lineHeight_) / 2 : textRect_.y;
}

int SkinEdit::CharIndexAt(std::intptr_t packedPoint) {
    if (records_.size() < 2) return 0;
    const float x = static_cast<float>(PointX(packedPoint)) - scroll_.x;
    // The most characters whose width stays left of the point (widths only grow with more characters).
    int low = 1, high = static_cast<int>(records_.size()) - 1, found = 0;
    while (low <= high) {
        const int mid = (low + high) / 2;
        if (WidthUpTo(records_[static_cast<size_t>(mid)].content) < x) {
            found = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return records_[static_cast<size_t>(found)].content;
}

void SkinEdit::LayoutContent(int mode) {
    // The text keeps a little room from the rectangle's sides, as text drawn with GDI+'s ordinary format has
    // (the typographic format we measure with leaves it out); the clip is still the whole rectangle.
    const float left = textRect_.x + kTextPadding;
    const float right = textRect_.x + textRect_.width - kTextPadding;
    const float wc = WidthUpTo(caret_);
    float origin = scroll_.x;
    // The caret brought back inside by the smallest shift: to the left edge, or one pixel inside the right
    // edge (the caret line is one pixel wide).
    auto keepCaretInside = [&](float from) {
        if (from + wc < left) return left - wc;
        if (from + wc > right - 1) return right - 1 - wc;
        return from;
    };
    switch (mode) {
    case kLayoutStart:
        // A jump far past the right edge (a paste, a long text set) shows its end; anything else starts
        // from the left and lets the caret rule below shift it.
        if (wc > right - left && wc - scroll_.width > right - left) {
            origin = right - 1 - wc;
            scroll_.width = wc;
        } else {
            origin = left;
            scroll_.width = ContentWidth();
        }
        scroll_.y = textRect_.y;
        scroll_.height = textRect_.height;
        break;
    case kLayoutAfterDelete: {
        // After a deletion a scrolled text would leave empty room on the right: pull it back first.
        const float total = ContentWidth();
        if (origin < left && origin + total < right - 1) origin = std::min(left, right - 1 - total);
        origin = keepCaretInside(origin);
        break;
    }
    case kLayoutCaretMove:
    case kLayoutFollowCaret: origin = keepCaretInside(origin); break;
    default: break;
    }
    scroll_.x = std::round(origin);
}

void SkinEdit::MeasureSelection() {
    LayoutContent(kLayoutFollowCaret);
    const float start = WidthUpTo(SelectionStart()), end = WidthUpTo(SelectionEnd());
    selectionBox_ = {scroll_.x + start, lineTop_, end - start, lineHeight_};
}

// ---- [SECTION] drawing ------------------------------------------------------------------------------------

bool SkinEdit::Lit() const { return !IsDisabled() && (IsHot() || focused_); }

void SkinEdit::Paint(Gdiplus::GpGraphics* g) {
    if (!g) return;
    DrawBack(g);
    ClipToText(g);
    DrawSelection(g);
    DrawContent(g);
    DrawCaret(g);
    gdip::GdipResetClip(g);
}

void SkinEdit::DrawBack(Gdiplus::GpGraphics* g) {
    Gdiplus::SmoothingMode previous{};
    gdip::GdipGetSmoothingMode(g, &previous);
    if (drawBackground_) {
        gdip::GdipSetSmoothingMode(g, Gdiplus::SmoothingModeHighQuality);
        if (backgroundPicture_) {
            DrawImageTransparent(g, backgroundPicture_.get());
        } else {
            // The fill first, the frame over it: the frame's inner line lies on the fill's edge.
            FillArgbRect(g, background_, 1, 1, Width() - 2, Height() - 2);
            DrawFrame(g);
        }
    }
    if (HasIcon()) {
        gdip::GdipSetInterpolationMode(g, Gdiplus::InterpolationModeHighQualityBicubic);
        gdip::GdipDrawImageRectI(g, icon_.get(), 4, (Height() - kIconSize) / 2, kIconSize, kIconSize);
    }
    // Fills and the caret stay on whole pixels.
    gdip::GdipSetSmoothingMode(g, previous);
}

void SkinEdit::DrawFrame(Gdiplus::GpGraphics* g) {
    if (!showFrame_) return;
    if (Lit()) {
        DrawRoundRect(g, kLitOuter, 0, 0, Width() - 1, Height() - 1, 2.0f);
        DrawRect(g, kLitInner, 1, 1, Width() - 3, Height() - 3);
    } else {
        // The outer line is a faint copy of the frame colour (its own red, green and blue at alpha 50); a
        // disabled box has a fainter frame.
        const ArgbColour inner = IsDisabled() ? HalfAlpha(frameColour_) : frameColour_;
        DrawRoundRect(g, (frameColour_ & 0x00FFFFFFu) | 0x32000000u, 0, 0, Width() - 1, Height() - 1, 2.0f);
        DrawRect(g, inner, 1, 1, Width() - 3, Height() - 3);
    }
}

void SkinEdit::ClipToText(Gdiplus::GpGraphics* g) {
    gdip::GdipSetClipRect(g, textRect_.x, textRect_.y, textRect_.width, textRect_.height, Gdiplus::CombineModeReplace);
}

void SkinEdit::DrawSelection(Gdiplus::GpGraphics* g) {
    if (selectionLength_ == 0) return;
    MeasureSelection();
    const UiRect box = SelectionPixels();
    FillArgbRect(g, selectionBackground_, box.x, box.y, box.width, box.height);
}

UiRect SkinEdit::SelectionPixels() const {
    const int left = static_cast<int>(std::lround(selectionBox_.x));
    const int right = static_cast<int>(std::lround(selectionBox_.x + selectionBox_.width));
    return {left, static_cast<int>(std::floor(selectionBox_.y)), right - left,
            static_cast<int>(std::ceil(selectionBox_.height))};
}

void SkinEdit::DrawContent(Gdiplus::GpGraphics* g) {
    const std::wstring& shown = password_ ? passwordDisplay_ : content_;
    if (shown.empty()) return;
    const UiRect box{static_cast<int>(scroll_.x), static_cast<int>(std::floor(textRect_.y)),
                     static_cast<int>(std::ceil(ContentWidth())) + 2, static_cast<int>(std::floor(textRect_.height))};
    const TextResources& normal = IsDisabled() ? disabledStyle_ : style_;
    if (selectionLength_ == 0) {
        DrawSkinText(g, normal, shown, box);
        return;
    }
    // The selected characters in their own colour: the rest of the text around the selection box, then the
    // text again inside it.
    const UiRect pixels = SelectionPixels();
    const Gdiplus::RectF selected(static_cast<float>(pixels.x), textRect_.y, static_cast<float>(pixels.width),
                                  textRect_.height);
    gdip::GdipSetClipRect(g, selected.X, selected.Y, selected.Width, selected.Height, Gdiplus::CombineModeExclude);
    DrawSkinText(g, normal, shown, box);
    ClipToText(g);
    gdip::GdipSetClipRect(g, selected.X, selected.Y, selected.Width, selected.Height, Gdiplus::CombineModeIntersect);
    DrawSkinText(g, IsDisabled() ? disabledStyle_ : selectedStyle_, shown, box);
    ClipToText(g);
}

void SkinEdit::DrawCaret(Gdiplus::GpGraphics* g) {
    if (!caretVisible_ || !focused_ || IsDisabled()) {
        caretBox_ = {};
        return;
    }
    const float x = std::round(scroll_.x + WidthUpTo(caret_));
    caretBox_ = {x, std::round(lineTop_), 1.0f, std::round(lineHeight_)};
    FillArgbRect(g, kCaretColour, static_cast<int>(caretBox_.x), static_cast<int>(caretBox_.y), 1,
                 static_cast<int>(caretBox_.height));
}

// ---- [SECTION] editing ------------------------------------------------------------------------------------

int SkinEdit::SelectionStart() const noexcept {
    return std::clamp(std::min(anchor_, anchor_ + selectionLength_), 0, static_cast<int>(content_.size()));
}

int SkinEdit::SelectionEnd() const noexcept {
    return std::clamp(std::max(anchor_, anchor_ + selectionLength_), 0, static_cast<int>(content_.size()));
}

int SkinEdit::PreviousBoundary(int position) const {
    if (position <= 0) return 0;
    const auto at = static_cast<size_t>(position);
    if (at >= 2 && IsLowSurrogate(content_[at - 1]) && IsHighSurrogate(content_[at - 2])) return position - 2;
    return position - 1;
}

int SkinEdit::NextBoundary(int position) const {
    if (position >= static_cast<int>(content_.size())) return static_cast<int>(content_.size());
    return position + static_cast<int>(CharacterUnits(content_, static_cast<size_t>(position)));
}

bool SkinEdit::Accepts(std::wstring_view character) const {
    // A password field takes only characters of one byte in our text (ASCII): what it shows is a count of
    // bytes, and an extraction code is never anything else.
    return !password_ || GbkBytes(character) == 1;
}

bool SkinEdit::DeleteSelection() {
    if (selectionLength_ == 0) return false;
    const int start = SelectionStart(), end = SelectionEnd();
    content_.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
    caret_ = anchor_ = start;
    selectionLength_ = 0;
    return end > start;
}

bool SkinEdit::DeleteCharacter(bool before) {
    const int from = before ? PreviousBoundary(caret_) : caret_;
    const int to = before ? caret_ : NextBoundary(caret_);
    if (to <= from) return false;
    content_.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    caret_ = anchor_ = from;
    return true;
}

bool SkinEdit::InsertText(std::wstring_view text) {
    if (text.empty()) return false;
    content_.insert(static_cast<size_t>(caret_), text);
    caret_ += static_cast<int>(text.size());
    anchor_ = caret_;
    selectionLength_ = 0;
    return true;
}

bool SkinEdit::CopySelection() {
    if (password_ || selectionLength_ == 0) return false;
    return WriteClipboardText(HostWindow(), SelectedText());
}

bool SkinEdit::Paste() {
    const std::optional<std::wstring> clipboard = ReadClipboardText(HostWindow());
    if (!clipboard) return false;
    // One line of whole characters: line breaks go, surrogate halves without their partner go, and a
    // password field keeps to the characters it accepts when typed.
    std::wstring text;
    for (size_t i = 0; i < clipboard->size();) {
        const wchar_t c = (*clipboard)[i];
        const size_t units = CharacterUnits(*clipboard, i);
        const std::wstring_view character = std::wstring_view(*clipboard).substr(i, units);
        i += units;
        if (c == L'\r' || c == L'\n') continue;
        if (units == 1 && (IsHighSurrogate(c) || IsLowSurrogate(c))) continue;
        if (!Accepts(character)) continue;
        text += character;
    }
    if (maxLength_ >= 0) {
        const int kept = static_cast<int>(content_.size()) - (SelectionEnd() - SelectionStart());
        size_t room = static_cast<size_t>(std::max(0, maxLength_ - kept));
        if (text.size() > room) {
            if (room > 0 && IsHighSurrogate(text[room - 1])) --room;  // never half a pair
            text.resize(room);
        }
    }
    // A paste that brings nothing leaves the content (and any selection) as it was.
    if (text.empty()) return false;
    DeleteSelection();
    return InsertText(text);
}

void SkinEdit::MoveCaret(int to, bool extend) {
    if (extend) {
        if (selectionLength_ == 0) anchor_ = caret_;
        caret_ = to;
        selectionLength_ = caret_ - anchor_;
    } else {
        caret_ = anchor_ = to;
        selectionLength_ = 0;
    }
}

void SkinEdit::ContentChanged(int mode) {
    UpdateLayoutRecords();
    if (mode == kLayoutStart) {
        LayoutContent(kLayoutStart);
        LayoutContent(kLayoutFollowCaret);
    } else {
        LayoutContent(mode);
    }
    Refresh();
    // Last: the handler may do anything with the box, including destroying it.
    FireEvent(ControlEvent::kTextChanged);
}

void SkinEdit::SetWideText(const std::wstring& text) {
    content_ = WithoutCrLf(text);
    caret_ = std::min(caret_, static_cast<int>(content_.size()));
    if (caret_ > 0 && caret_ < static_cast<int>(content_.size()) && IsLowSurrogate(content_[static_cast<size_t>(caret_)]) &&
        IsHighSurrogate(content_[static_cast<size_t>(caret_) - 1]))
        --caret_;
    anchor_ = caret_;
    selectionLength_ = 0;
    UpdateLayoutRecords();
    if (!Created()) return;
    LayoutContent(kLayoutStart);
    LayoutContent(kLayoutFollowCaret);
    Refresh();
    EventMethod(UiEvent::kTextChanged, 0, 0);
}

// ---- [SECTION] input --------------------------------------------------------------------------------------

void SkinEdit::SetIBeam() {
    HCURSOR beam = LoadCursorW(nullptr, IDC_IBEAM);
    SetCursor(beam);
    // The window's cursor too, or the system would put the window's own back at the next mouse move; leaving
    // the box gives the window its arrow again.
    HWND host = HostWindow();
    if (host && reinterpret_cast<HCURSOR>(GetClassLongPtrW(host, GCLP_HCURSOR)) != beam)
        SetClassLongPtrW(host, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(beam));
}

void SkinEdit::OnMouseEnter() {
    SetIBeam();
    Refresh();
}

void SkinEdit::OnMouseLeave() {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    Refresh();
}

void SkinEdit::OnLeftDown(std::intptr_t point) {
    SetIBeam();
    CaptureMouse();
    capturing_ = true;
    selectionLength_ = 0;
    selectionBox_.width = 0;
    caret_ = anchor_ = CharIndexAt(point);
    Refresh();
}

void SkinEdit::OnMouseMove(std::intptr_t point) {
    if (IsHot() || capturing_) SetIBeam();
    if (!capturing_) return;
    const int at = CharIndexAt(point);
    if (at == caret_) return;
    caret_ = at;
    selectionLength_ = caret_ - anchor_;
    MeasureSelection();
    Refresh();
}

void SkinEdit::OnLeftUp(std::intptr_t) {
    if (!capturing_) return;
    capturing_ = false;
    ReleaseMouse();
}

void SkinEdit::OnKeyDown(int virtualKey) {
    if (IsDisabled()) return;
    const bool ctrl = EditKeyHeld(VK_CONTROL);
    const bool shift = EditKeyHeld(VK_SHIFT);
    const int length = static_cast<int>(content_.size());
    switch (virtualKey) {
    case VK_ESCAPE: return;
    case VK_LEFT: MoveCaret(PreviousBoundary(caret_), shift); break;
    case VK_RIGHT: MoveCaret(NextBoundary(caret_), shift); break;
    case VK_HOME: MoveCaret(0, shift); break;
    case VK_END: MoveCaret(length, shift); break;
    case VK_BACK:
    case VK_DELETE:
        if (DeleteSelection() || DeleteCharacter(virtualKey == VK_BACK)) {
            ContentChanged(kLayoutAfterDelete);
            return;
        }
        break;
    case 'A':
        if (!ctrl) break;
        anchor_ = 0;
        selectionLength_ = caret_ = length;
        LayoutContent(kLayoutStart);
        LayoutContent(kLayoutFollowCaret);
        Refresh();
        return;
    case 'C':
        if (ctrl) CopySelection();
        break;
    case 'X':
        // Only what reached the clipboard is cut: a failed copy must not lose the text.
        if (ctrl && CopySelection() && DeleteSelection()) {
            ContentChanged(kLayoutAfterDelete);
            return;
        }
        break;
    case 'V':
        if (ctrl && Paste()) {
            ContentChanged(kLayoutStart);
            return;
        }
        break;
    default: break;
    }
    LayoutContent(kLayoutCaretMove);
    Refresh();
}

void SkinEdit::OnChar(int code) {
    if (IsDisabled() || code == 8) return;  // Backspace is a key, handled as one
    // Ctrl or Alt make commands, not characters; both together are AltGr, which types characters.
    if (EditKeyHeld(VK_CONTROL) != EditKeyHeld(VK_MENU)) return;
    const auto unit = static_cast<wchar_t>(code & 0xFFFF);
    if (IsHighSurrogate(unit)) {
        pendingHighSurrogate_ = unit;  // the low half follows in the next message
        return;
    }
    std::wstring character;
    if (IsLowSurrogate(unit)) {
        if (!pendingHighSurrogate_) return;
        character = {pendingHighSurrogate_, unit};
    } else {
        character = unit;
    }
    pendingHighSurrogate_ = 0;
    if (unit < 32 || unit == 127) return;  // Tab, Enter, Escape and the other control codes
    if (!Accepts(character)) return;
    bool changed = DeleteSelection();
    if (maxLength_ < 0 || content_.size() + character.size() <= static_cast<size_t>(maxLength_))
        changed = InsertText(character) || changed;
    if (changed) ContentChanged(kLayoutStart);
}

void SkinEdit::OnMoved() {
    // The icon keeps its margin wherever the box goes. No refresh here: the window rectangle is still the
    // old one until Move has finished, and Move redraws the box at its new place itself.
    textRect_ = DefaultTextRect();
    scroll_.x = 5.0f;
    ComputeLineBox();
    LayoutContent(kLayoutStart);
    LayoutContent(kLayoutFollowCaret);
}

void SkinEdit::OnResized() {
    textRect_ = DefaultTextRect();
    ComputeLineBox();
    for (LayoutRecord& r : records_) r.width = -1;  // measured on the old surface
    LayoutContent(kLayoutStart);
    LayoutContent(kLayoutFollowCaret);
}

void SkinEdit::OnTimer(std::intptr_t id, std::intptr_t) {
    if (id != kCaretTimer) return;
    if (!focused_) {
        StopTimer(kCaretTimer);
        caretVisible_ = false;
        return;
    }
    caretVisible_ = !caretVisible_;
    Refresh();
}

void SkinEdit::OnGotFocus(UiObjectId) {
    focused_ = true;
    caretVisible_ = false;
    StartTimer(kCaretTimer, kCaretIntervalMs, 0);
    Refresh();
}

void SkinEdit::OnLostFocus(UiObjectId) {
    focused_ = false;
    StopTimer(kCaretTimer);
    caretVisible_ = false;
    caretBox_ = {};
    pendingHighSurrogate_ = 0;
    Refresh();
}

void SkinEdit::OnEnable(bool enabled) {
    // A disabled box shows no caret; one that keeps the focus blinks again once it is enabled.
    caretVisible_ = false;
    if (!enabled)
        StopTimer(kCaretTimer);
    else if (focused_)
        StartTimer(kCaretTimer, kCaretIntervalMs, 0);
}

// ---- [SECTION] properties ---------------------------------------------------------------------------------

FontSpec SkinEdit::StringFormat(std::optional<FontSpec> spec) {
    if (spec) {
        style_.spec = spec->size == 0 ? DefaultFontSpec() : *spec;
        BuildStyles();
        ComputeLineBox();
    }
    return style_.spec;
}

ArgbColour SkinEdit::SelectionBackground(std::optional<ArgbColour> colour) {
    if (colour) selectionBackground_ = *colour;
    return selectionBackground_;
}

ArgbColour SkinEdit::SelectionTextColour(std::optional<ArgbColour> colour) {
    if (colour) {
        selectionText_ = *colour;
        BuildStyles();
    }
    return selectionText_;
}

ArgbColour SkinEdit::FrameColour(std::optional<ArgbColour> colour) {
    if (colour) frameColour_ = *colour;
    return frameColour_;
}

ArgbColour SkinEdit::BackgroundColour(std::optional<ArgbColour> colour) {
    if (colour) background_ = *colour;
    return background_;
}

const std::vector<PropertyField<SkinEdit>>& SkinEdit::PropertyTable() {
    using Field = PropertyField<SkinEdit>;
    auto colour = [](ArgbColour value) { return WriteInteger(static_cast<std::int32_t>(value)); };
    auto read = [](std::string_view text) { return static_cast<ArgbColour>(ReadInteger(text)); };
    static const std::vector<Field> table = {
        {"SelectBkgColor", "选中背景颜色", PropertyKind::kArgbColour, {},
         [=](const SkinEdit& e) { return colour(e.selectionBackground_); },
         [=](SkinEdit& e, std::string_view v) { e.SelectionBackground(read(v)); }},
        {"SelectColor", "选中文本颜色", PropertyKind::kArgbColour, {},
         [=](const SkinEdit& e) { return colour(e.selectionText_); },
         [=](SkinEdit& e, std::string_view v) { e.SelectionTextColour(read(v)); }},
        {"FarmeColor", "边框颜色", PropertyKind::kArgbColour, {},
         [=](const SkinEdit& e) { return colour(e.frameColour_); },
         [=](SkinEdit& e, std::string_view v) { e.FrameColour(read(v)); }},
        {"BkgColor", "背景颜色", PropertyKind::kArgbColour, {},
         [=](const SkinEdit& e) { return colour(e.background_); },
         [=](SkinEdit& e, std::string_view v) { e.BackgroundColour(read(v)); }},
        {"StringFormat", "文本格式", PropertyKind::kFontSpec, {},
         [](const SkinEdit& e) { return WriteFontSpec(e.style_.spec); },
         [](SkinEdit& e, std::string_view v) { e.StringFormat(ReadFontSpec(v)); }},
    };
    return table;
}

int SkinEdit::ApplyProperties(const PropertyList& list) { return ApplyPropertyTable(*this, PropertyTable(), list); }

void SkinEdit::DescribeProperties(std::vector<PropertyDescriptor>* out) const {
    DescribePropertyTable(*this, PropertyTable(), out);
}
