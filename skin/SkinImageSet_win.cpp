/*
 * Loads the skin pictures from a SkinDatabase blob into the set, gives 1-based access to them, and
 * supplies the picture decoder other parts use. ForEachPicture walks every name together with its
 * member slot in one fixed order. Load, ReleaseDecoded, DecodedCount and Names all go through it
 * with different callbacks, so names and members stay paired. Load fixes the title-button margins
 * first and lets the database parse the blob. Only after that succeeds does it release the old
 * bitmaps and refill every slot through FindData: decoded slots via DecodeImage at the picture's
 * own size, encoded slots with the stored bytes.
 */
#include "skin/SkinImageSet.h"

#include "skin/BuiltinResource.h"

#include <shlwapi.h>

#include <climits>

namespace {

// Turns the UTF-8 literals below into the text encoding the database names use, so lookups compare
// the same bytes as the stored names.
std::string T(std::u8string_view utf8) { return Utf8ToText(utf8); }

// Calls decoded(name, slot) or encoded(name, slot) for every picture of the set, in the fixed order of the
// name list. The one place that ties names to members.
template <typename Decoded, typename Encoded>
void ForEachPicture(SkinImageSet& set, Decoded decoded, Encoded encoded) {
    // Each array's 0-based index is the accessor index from the header minus one, so their order
    // must match the members' array dimensions.
    static const std::u8string_view kinds[] = {u8"关闭", u8"最大化", u8"还原", u8"最小化", u8"菜单", u8"帮助", u8"皮肤"};
    static const std::u8string_view states[] = {u8"正常", u8"点燃", u8"按下"};
    static const std::u8string_view orientations[] = {u8"横向", u8"纵向"};
    static const std::u8string_view parts[] = {u8"减少按钮", u8"滚动条体", u8"增加按钮"};
    static const std::u8string_view selections[] = {u8"正常", u8"选中"};
    const std::string _ = "_";

    // 21 names, kind outer and state inner: k = 1, s = 1 joins kinds[1] and states[1] with "_" and
    // fills titleButtons[1][1], the header's kind 2, state 2 example.
    for (int k = 0; k < SkinImageSet::kTitleButtonKinds; ++k)
        for (int s = 0; s < SkinImageSet::kStates; ++s) decoded(T(kinds[k]) + _ + T(states[s]), set.titleButtons[k][s]);
    // 18 names of four words each, ordered orientation, part, state to match scrollBars[o][p][s].
    for (int o = 0; o < 2; ++o)
        for (int p = 0; p < 3; ++p)
            for (int s = 0; s < SkinImageSet::kStates; ++s)
                decoded(T(u8"滚动条") + _ + T(orientations[o]) + _ + T(parts[p]) + _ + T(states[s]),
                        set.scrollBars[o][p][s]);
    // Check boxes and radio buttons reuse the state words and put a selection word last: 6 names
    // each, filling [state][selection].
    for (int s = 0; s < SkinImageSet::kStates; ++s)
        for (int v = 0; v < 2; ++v) decoded(T(u8"选择框") + _ + T(states[s]) + _ + T(selections[v]), set.checkBox[s][v]);
    for (int s = 0; s < SkinImageSet::kStates; ++s)
        for (int v = 0; v < 2; ++v)
            decoded(T(u8"单选框") + _ + T(states[s]) + _ + T(selections[v]), set.radioButton[s][v]);

    // The 14 encoded pictures, one name per member: 51 decoded plus these give the 65 of
    // kNameCount.
    encoded(T(u8"选择夹左"), set.tabEnds[0]);
    encoded(T(u8"选择夹右"), set.tabEnds[1]);
    encoded(T(u8"QeUI_信息图标"), set.messageIcons[0]);
    encoded(T(u8"QeUI_询问图标"), set.messageIcons[1]);
    encoded(T(u8"QeUI_错误图标"), set.messageIcons[2]);
    encoded(T(u8"QeUI_警告图标"), set.messageIcons[3]);
    encoded(T(u8"连接图片"), set.linkPicture);
    encoded(T(u8"进度图片"), set.progressPicture);
    encoded(T(u8"Year_加"), set.calendarSteppers[0]);
    encoded(T(u8"Month_加"), set.calendarSteppers[1]);
    encoded(T(u8"滑块条_背"), set.sliderTrack);
    encoded(T(u8"加号图"), set.expanderSigns[0]);
    encoded(T(u8"减号图"), set.expanderSigns[1]);
    encoded(T(u8"子菜单"), set.submenuArrow);
}

// True only for 1..last, so 0, negatives and values past the end all lead the accessors to null or
// empty.
bool InRange(int value, int last) { return value >= 1 && value <= last; }

}  // namespace

UniqueGpBitmap DecodeImage(std::string_view bytes, std::optional<int> width, std::optional<int> height) {
    // The size check keeps the cast to UINT below from truncating a larger blob.
    if (bytes.empty() || bytes.size() > UINT_MAX) return {};
    // SHCreateMemStream (shlwapi's ordinal 12) copies the bytes, so the stream does not depend on them.
    ComPtr<IStream> stream = ComPtr<IStream>::Adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
    if (!stream) return {};
    UniqueGpBitmap decoded;
    if (gdip::GdipCreateBitmapFromStream(stream.get(), decoded.put()) != Gdiplus::Ok || !decoded) return {};
    UINT naturalWidth = 0, naturalHeight = 0;
    if (gdip::GdipGetImageWidth(decoded.get(), &naturalWidth) != Gdiplus::Ok ||
        gdip::GdipGetImageHeight(decoded.get(), &naturalHeight) != Gdiplus::Ok)
        return {};
    // A missing dimension takes the picture's own; a given one is used as is, so 0 or -5 is
    // refused below. long long keeps a UINT natural size from wrapping negative before the INT_MAX
    // test.
    const long long w = width ? *width : static_cast<long long>(naturalWidth);
    const long long h = height ? *height : static_cast<long long>(naturalHeight);
    if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX) return {};

    UniqueGpBitmap result;
    // A new 32-bit ARGB bitmap with its own buffer (stride 0, no scan0 pointer), whatever pixel
    // format the decoded picture has.
    if (gdip::GdipCreateBitmapFromScan0(static_cast<INT>(w), static_cast<INT>(h), 0, PixelFormat32bppARGB, nullptr,
                                        result.put()) != Gdiplus::Ok)
        return {};
    UniqueGpGraphics graphics;
    if (gdip::GdipGetImageGraphicsContext(result.get(), graphics.put()) != Gdiplus::Ok) return {};
    gdip::GdipSetInterpolationMode(graphics.get(), Gdiplus::InterpolationModeHighQualityBicubic);
    // Pixel centres on whole coordinates plus clamped edges: at the natural size this is an exact copy, and
    // scaled pictures keep opaque borders instead of fading into the transparent outside.
    gdip::GdipSetPixelOffsetMode(graphics.get(), Gdiplus::PixelOffsetModeHalf);
    // SourceCopy writes the source pixels, alpha included, rather than blending them over the
    // empty bitmap, so transparent areas keep their exact alpha.
    gdip::GdipSetCompositingMode(graphics.get(), Gdiplus::CompositingModeSourceCopy);
    UniqueGpImageAttributes attributes;
    // When the attributes cannot be made, the draw still runs with a null attribute pointer, just
    // without the mirrored edge wrap.
    if (gdip::GdipCreateImageAttributes(attributes.put()) == Gdiplus::Ok)
        gdip::GdipSetImageAttributesWrapMode(attributes.get(), Gdiplus::WrapModeTileFlipXY, 0, FALSE);
    // The whole source rectangle is drawn into the whole target, which scales it: a 16 x 16
    // picture asked at width 32 with no height becomes 32 x 16.
    if (gdip::GdipDrawImageRectRectI(graphics.get(), decoded.get(), 0, 0, static_cast<INT>(w), static_cast<INT>(h), 0,
                                     0, static_cast<INT>(naturalWidth), static_cast<INT>(naturalHeight),
                                     Gdiplus::UnitPixel, attributes.get(), nullptr, nullptr) != Gdiplus::Ok)
        return {};
    return result;
}

// Only decoded bitmaps are reset; Load overwrites every encoded slot right after.
void SkinImageSet::ReleaseDecoded() {
    ForEachPicture(*this, [](const std::string&, UniqueGpBitmap& slot) { slot.reset(); },
                   [](const std::string&, ByteSet&) {});
}

void SkinImageSet::Load(std::string_view blob) {
    // Decide before loading: LoadBytes refuses anything that is not a whole container, and then the skin
    // loaded before stays in force, with its own margins and the pictures already decoded from it.
    const TitleButtonMargins margins =
        blob == BuiltinResource(kSecondSkinResource) ? TitleButtonMargins{10, 1} : TitleButtonMargins{1, 0};
    if (!database.LoadBytes(blob)) return;
    // A name absent from the new skin leaves a null slot rather than the old skin's picture.
    ReleaseDecoded();
    titleButtonMargins = margins;
    ForEachPicture(
        *this,
        [this](const std::string& name, UniqueGpBitmap& slot) {
            // FindData gives the first entry with this exact name; a picture that does not decode
            // leaves a null slot, yet the skin still counts as loaded.
            const ByteSet* data = database.FindData(name);
            slot = data ? DecodeImage(*data) : UniqueGpBitmap();
        },
        [this](const std::string& name, ByteSet& slot) {
            const ByteSet* data = database.FindData(name);
            slot = data ? *data : ByteSet();
        });
}

Gdiplus::GpBitmap* SkinImageSet::TitleButton(int kind, int state) const {
    // The returned pointer belongs to the set and stays valid only until the next successful Load
    // resets the slot.
    return InRange(kind, kTitleButtonKinds) && InRange(state, kStates) ? titleButtons[kind - 1][state - 1].get()
                                                                      : nullptr;
}

Gdiplus::GpBitmap* SkinImageSet::ScrollBar(int orientation, int part, int state) const {
    return InRange(orientation, 2) && InRange(part, 3) && InRange(state, kStates)
               ? scrollBars[orientation - 1][part - 1][state - 1].get()
               : nullptr;
}

Gdiplus::GpBitmap* SkinImageSet::CheckBox(int state, int selection) const {
    return InRange(state, kStates) && InRange(selection, 2) ? checkBox[state - 1][selection - 1].get() : nullptr;
}

Gdiplus::GpBitmap* SkinImageSet::RadioButton(int state, int selection) const {
    return InRange(state, kStates) && InRange(selection, 2) ? radioButton[state - 1][selection - 1].get() : nullptr;
}

const ByteSet& SkinImageSet::MessageIcon(int index) const {
    // A static empty value lets the out-of-range case return a reference that outlives the call.
    static const ByteSet kNone;
    return InRange(index, 4) ? messageIcons[index - 1] : kNone;
}

int SkinImageSet::DecodedCount() const {
    // valid() adds one per present bitmap, so a skin holding all decoded pictures gives
    // kDecodedCount, 51.
    int count = 0;
    // ForEachPicture hands out writable slots; only reading happens here
    ForEachPicture(
        const_cast<SkinImageSet&>(*this), [&](const std::string&, UniqueGpBitmap& slot) { count += slot.valid(); },
        [](const std::string&, ByteSet&) {});
    return count;
}

const std::vector<std::string>& SkinImageSet::Names() {
    // Built on the first call by running ForEachPicture over a throwaway empty set, so the list
    // has the names in the order Load looks them up.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        SkinImageSet empty;
        ForEachPicture(empty, [&](const std::string& name, UniqueGpBitmap&) { list.push_back(name); },
                       [&](const std::string& name, ByteSet&) { list.push_back(name); });
        return list;
    }();
    return names;
}

SkinImageSet& SkinImages() {
    static SkinImageSet* const set = new SkinImageSet;   // never destroyed, see the header
    return *set;
}

void LoadSkin(std::string_view blob) { SkinImages().Load(blob); }
