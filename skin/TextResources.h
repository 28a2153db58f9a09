// TextResources — the GDI+ objects a FontSpec turns into (format, font, brushes), and the two text
// operations that use them: measuring and drawing with the toolkit's glow.
//
// The glow is a blur made cheaply: the text is rendered in the second colour, shrunk to a third of its
// size with high-quality bicubic filtering and stretched back, which leaves a soft halo of about three
// pixels; the text itself is then drawn crisply on top.
#pragma once

#include "skin/ToolkitDefaults.h"
#include "skin/UiRect.h"
#include "base/WinOwners.h"

#include <optional>
#include <string_view>

struct TextResources {
    UniqueGpStringFormat format;
    UniqueGpFont font;
    UniqueGpSolidFill textBrush;
    UniqueGpSolidFill shadowBrush;  // only with FontStyle::kShadow
    bool shadow = false;
    FontSpec spec;

    [[nodiscard]] bool valid() const noexcept { return format && font && textBrush; }
};

// Builds the objects for `spec`; a spec of size 0 means the default FontSpec. `noWrap` keeps the text on
// one line; `typographic` starts from GDI+'s generic typographic format (no extra padding around the
// text), else from a fresh one. A face that is not installed falls back to the default face.
TextResources MakeTextResources(const FontSpec& spec, bool noWrap = false, bool typographic = false);
void ReleaseTextResources(TextResources& resources);

// The size of the text's layout box, rounded up to whole pixels so that the text fits a box of that size. Without a graphics, one for the screen is made.
UiSize MeasureText(std::wstring_view text, const TextResources& resources,
                   Gdiplus::GpGraphics* graphics = nullptr);

// Draws the text into `rect` (default: its measured size at 0, 0), with the glow when the resources have
// the shadow flag. The graphics' own settings are left as they were.
void DrawSkinText(Gdiplus::GpGraphics* graphics, const TextResources& resources, std::wstring_view text,
                  std::optional<UiRect> rect = std::nullopt);
