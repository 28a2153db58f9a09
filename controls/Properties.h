// Properties — named, text-valued settings of a control, for layout and design tools.
//
// Six control classes describe their look as a table of properties: an English key, a Chinese caption, a
// kind that tells an editor how to present the value, and the field behind it. `ApplyProperties` sets fields
// from {key, value} text pairs (keys compared exactly; unknown keys skipped; a later duplicate wins);
// `DescribeProperties` writes the current values back out in the table's order. Each class keeps one static
// table from key to field (PropertyTable below); there is no chain of ifs per key.
//
// Value texts by kind: 1 integer and 4 choice and 7 plain colour: decimal (read like atoi); 3 bool: "true" or
// "false" (read: "true" in any ASCII case, anything else false, "1" included); 6 ARGB colour: the colour as a
// signed 32-bit decimal (0xFE000000 is "-33554432"); 10 FontSpec: style^face^size^colour^second colour;
// 11 number with fraction: the shortest decimal that reads back to the same single-precision value.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "skin/ToolkitDefaults.h"

namespace PropertyKind {
inline constexpr int kInteger = 1;
inline constexpr int kBool = 3;
inline constexpr int kChoice = 4;
inline constexpr int kArgbColour = 6;
inline constexpr int kPlainColour = 7;
inline constexpr int kFontSpec = 10;
inline constexpr int kNumber = 11;
}  // namespace PropertyKind

struct PropertyEntry {
    std::string key;
    std::string value;
};
using PropertyList = std::vector<PropertyEntry>;

struct PropertyChoice {
    std::string name;
    std::string caption;
    int value = 0;
    bool operator==(const PropertyChoice&) const = default;
};

struct PropertyDescriptor {
    std::string key;
    std::string caption;
    std::string value;
    int kind = 0;
    std::vector<PropertyChoice> choices;  // only for kind 4
};

// ---- value texts ----------------------------------------------------------------------------------------
// atoi's reading: leading blanks, an optional sign, then digits; anything else ends it; nothing gives 0.
// The value is taken modulo 2^32, so both signed and unsigned spellings of a colour read back.
std::int32_t ReadInteger(std::string_view text);
bool ReadBool(std::string_view text);
float ReadNumber(std::string_view text);
std::string WriteInteger(std::int32_t value);
std::string WriteBool(bool value);
std::string WriteNumber(float value);
// FontSpec text in our text encoding (the face is GBK).
std::string WriteFontSpec(const FontSpec& spec);
FontSpec ReadFontSpec(std::string_view text);

// One row of a class's table: how to read the field into text and how to set it from text.
template <typename Control>
struct PropertyField {
    const char* key;          // UTF-8 literal, compared after conversion to our text
    const char* caption;      // UTF-8
    int kind;
    std::vector<PropertyChoice> choices;  // names and captions in our text encoding
    std::function<std::string(const Control&)> get;
    std::function<void(Control&, std::string_view)> set;
};

// Our text of a UTF-8 literal (keys and captions are written in UTF-8 in the source).
std::string PropertyText(const char* utf8);

template <typename Control>
int ApplyPropertyTable(Control& control, const std::vector<PropertyField<Control>>& table, const PropertyList& list) {
    for (const PropertyEntry& entry : list)
        for (const PropertyField<Control>& field : table)
            if (entry.key == PropertyText(field.key)) {
                field.set(control, entry.value);
                break;
            }
    return static_cast<int>(list.size());
}

template <typename Control>
void DescribePropertyTable(const Control& control, const std::vector<PropertyField<Control>>& table,
                           std::vector<PropertyDescriptor>* out) {
    out->clear();
    for (const PropertyField<Control>& field : table)
        out->push_back({PropertyText(field.key), PropertyText(field.caption), field.get(control), field.kind,
                        field.kind == PropertyKind::kChoice ? field.choices : std::vector<PropertyChoice>{}});
}
