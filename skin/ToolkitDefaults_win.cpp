/*
 * Keeps the toolkit defaults in one function-local static record. Each accessor reads its member
 * through Access, replacing it first when a value is given. MakeFontSpec copies the current values
 * into a FontSpec, turning the face from our text encoding into wide text. Also holds the
 * font-family check and the default-face choice that InitToolkit uses.
 */
#include "skin/ToolkitDefaults.h"

#include "base/WinOwners.h"

namespace {

struct Defaults {
    std::string face;
    int fontSize = 0;
    ArgbColour textColour = 0;
    ArgbColour secondColour = 0;
    std::uint32_t textStyle = 0;
    int renderingHint = 0;
    std::uint32_t windowStyle = 0;
    bool transitions = false;
    ByteSet windowBackground;
};

// Built on first use, so accessors work before InitToolkit; until it runs, every member is zero or
// empty.
Defaults& State() {
    static Defaults defaults;
    return defaults;
}

// The value is converted through T's constructor, so a string_view becomes an owned std::string.
// The member is returned by value, so callers never hold a reference into the shared state.
template <typename T, typename V>
T Access(T& member, std::optional<V>& value) {
    if (value) member = T(std::move(*value));
    return member;
}

}  // namespace

std::string DefaultFace(std::optional<std::string_view> face) { return Access(State().face, face); }
int DefaultFontSize(std::optional<int> size) { return Access(State().fontSize, size); }
ArgbColour DefaultTextColour(std::optional<ArgbColour> colour) { return Access(State().textColour, colour); }
ArgbColour DefaultSecondColour(std::optional<ArgbColour> colour) { return Access(State().secondColour, colour); }
std::uint32_t DefaultTextStyle(std::optional<std::uint32_t> style) { return Access(State().textStyle, style); }
int TextRenderingHint(std::optional<int> hint) { return Access(State().renderingHint, hint); }
std::uint32_t DefaultWindowStyle(std::optional<std::uint32_t> style) { return Access(State().windowStyle, style); }
bool TransitionAnimations(std::optional<bool> on) { return Access(State().transitions, on); }
ByteSet DefaultWindowBackground(std::optional<ByteSet> image) { return Access(State().windowBackground, image); }

FontSpec MakeFontSpec(std::optional<std::uint32_t> style, std::optional<std::string_view> face,
                      std::optional<int> size, std::optional<ArgbColour> colour,
                      std::optional<ArgbColour> secondColour) {
    const Defaults& d = State();
    FontSpec spec;
    spec.style = style.value_or(d.textStyle);
    // The face is converted on every call, so a later change to the default face reaches only
    // FontSpecs made afterwards.
    spec.face = WideFromText(face ? *face : std::string_view(d.face));
    spec.size = size.value_or(d.fontSize);
    spec.colour = colour.value_or(d.textColour);
    spec.secondColour = secondColour.value_or(d.secondColour);
    return spec;
}

FontSpec DefaultFontSpec() { return MakeFontSpec(); }

bool FontFamilyExists(std::wstring_view face) {
    std::wstring name(face);  // GDI+ wants a terminated name
    UniqueGpFontFamily family;
    // Both the status and a non-null family are required; the owner deletes the probe family when
    // it leaves scope.
    return gdip::GdipCreateFontFamilyFromName(name.c_str(), nullptr, family.put()) == Gdiplus::Ok && family;
}

std::wstring ChooseDefaultFace(const std::function<bool(std::wstring_view)>& familyExists) {
    // The fallback is returned without checking it, so the recorded face never depends on a second
    // lookup.
    return familyExists(L"微软雅黑") ? L"微软雅黑" : L"宋体";
}
