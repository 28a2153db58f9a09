// SkinImageSet — the named pictures of the loaded skin, ready for the parts that draw them.
//
// A skin is a SkinDatabase blob (SkinDatabase.h). Loading one looks up a fixed list of 65 names: the
// pictures drawn often (title buttons, scroll bars, check boxes, radio buttons) are decoded once into
// 32-bit ARGB GDI+ bitmaps; the others (tab ends, message icons and a few more) are kept as the encoded
// bytes for their users to decode at the size they need. Every state of a part is a picture of its own.
// Absent or undecodable pictures are a null bitmap or empty bytes, and every reader must cope with that.
//
// Names are the part's word and its state words joined by underscores, for example "最大化_点燃" (title
// button kind 2, state 2) or "滚动条_纵向_滚动条体_按下" (vertical scroll bar thumb, pressed). Indexes in the
// accessors are 1-based, as the parts that use them count: title-button kind 1 close, 2 maximise, 3
// restore, 4 minimise, 5 menu, 6 help, 7 skin; state 1 normal, 2 hot, 3 pressed; orientation 1
// horizontal, 2 vertical; scroll part 1 decrease button, 2 thumb, 3 increase button; selection 1 not
// selected, 2 selected.
//
// The program has one set (SkinImages()), filled by LoadSkin on the UI thread; windows read it whenever
// they lay out or draw, so a new skin shows at their next layout and redraw. GDI+ must be running
// (InitToolkit starts it) before anything here is called.
#pragma once

#include "skin/SkinDatabase.h"
#include "base/WinOwners.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How far the title buttons are moved from the window's top-right corner: drawn `horizontal` pixels to
// the left and `vertical` pixels down (and hit-tested accordingly).
struct TitleButtonMargins {
    int horizontal = 1;
    int vertical = 0;
    bool operator==(const TitleButtonMargins&) const = default;
};

class SkinImageSet {
public:
    static constexpr int kTitleButtonKinds = 7;
    static constexpr int kStates = 3;
    static constexpr int kNameCount = 65;
    static constexpr int kDecodedCount = 51;   // 21 title-button, 18 scroll-bar, 6 check-box, 6 radio pictures

    SkinDatabase database;   // the entries of the last skin that loaded

    // Decoded pictures, [kind - 1][state - 1] and so on; null when absent.
    UniqueGpBitmap titleButtons[kTitleButtonKinds][kStates];
    UniqueGpBitmap scrollBars[2][3][kStates];   // [orientation][part][state]
    UniqueGpBitmap checkBox[kStates][2];        // [state][selection]
    UniqueGpBitmap radioButton[kStates][2];

    // Encoded pictures as stored in the skin (PNG in ours); empty when absent.
    ByteSet tabEnds[2];            // "选择夹左", "选择夹右"
    ByteSet messageIcons[4];       // information, question, error, warning
    ByteSet linkPicture;           // "连接图片"
    ByteSet progressPicture;       // "进度图片": the progress bar's moving light
    ByteSet calendarSteppers[2];   // "Year_加", "Month_加"
    ByteSet sliderTrack;           // "滑块条_背"
    ByteSet expanderSigns[2];      // "加号图", "减号图"
    ByteSet submenuArrow;          // "子菜单"

    TitleButtonMargins titleButtonMargins;

    SkinImageSet() = default;
    SkinImageSet(const SkinImageSet&) = delete;
    SkinImageSet& operator=(const SkinImageSet&) = delete;

    // Replaces the skin by the one in `blob`. A blob that is not a complete skin container changes nothing:
    // the pictures and margins of the skin loaded before stay. The margins are (10, 1) for a blob that is
    // byte for byte the program's second built-in skin, (1, 0) for any other.
    void Load(std::string_view blob);

    // 1-based accessors; null for an index out of range or an absent picture.
    Gdiplus::GpBitmap* TitleButton(int kind, int state) const;
    Gdiplus::GpBitmap* ScrollBar(int orientation, int part, int state) const;
    Gdiplus::GpBitmap* CheckBox(int state, int selection) const;
    Gdiplus::GpBitmap* RadioButton(int state, int selection) const;
    // Message icons by prompt type: 1 information, 2 question, 3 error, 4 warning; empty when out of range.
    const ByteSet& MessageIcon(int index) const;

    // How many decoded pictures are present (not null).
    int DecodedCount() const;
    // The 65 names looked up, in our text encoding, in the order of the members above.
    static const std::vector<std::string>& Names();

private:
    void ReleaseDecoded();
};

// The program's one set. It is never destroyed (GDI+, which its bitmaps belong to, is never shut down).
SkinImageSet& SkinImages();
// Loads a skin into SkinImages(); see SkinImageSet::Load.
void LoadSkin(std::string_view blob);

// Decodes an encoded picture (PNG, JPEG, BMP, GIF, ...) into a new 32-bit ARGB bitmap of the given size,
// or of the picture's own size where a dimension is not given; the picture is scaled with high-quality
// bicubic interpolation. Null for empty or undecodable bytes or a size that is not positive.
UniqueGpBitmap DecodeImage(std::string_view bytes, std::optional<int> width = std::nullopt,
                           std::optional<int> height = std::nullopt);
