// JsonPath — the member expressions that JsonObject's callers address values with, and their evaluation
// on a JsonValue tree with JavaScript's rules.
//
// A path is a chain of steps from the document: names joined by "." (file_list.list), indices and quoted
// names in brackets (list[0], ["a b"]), and may start with a bracket ([1].path when the document is an
// array). Each step looks up a property by its name, as JavaScript does: list[0] and list["0"] are the
// same, "length" of an array or a string is its length, and any other property of a number, string or
// boolean is undefined. Stepping into undefined or null is an error (JavaScript's TypeError): a read then
// yields nothing and a write changes nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/JsonValue.h"

class JsonPath {
public:
    // Parses text; false when it is not such a path. An empty text is the empty path (the document).
    static bool Parse(std::string_view text, JsonPath& out);
    static JsonPath Element(int index);  // [index]

    bool empty() const { return keys_.empty(); }
    size_t size() const { return keys_.size(); }  // number of steps
    void Append(const JsonPath& more);

    // The value at the path, or nullptr on an error. A missing member reads as undefined; "length" is
    // computed into scratch, which must outlive the use of the result.
    const JsonValue* Read(const JsonValue& root, JsonValue& scratch) const;

    // The stored value at the path for changing it in place; nullptr when there is none (missing, an
    // error, or a computed length).
    JsonValue* Slot(JsonValue& root) const;

    // JavaScript's assignment root.path = value for a non-empty path. False when nothing changed: an
    // error, a parent that cannot hold members, an array grown by more than kMaxArrayGap holes, or a
    // result nested deeper than maxDepth.
    bool Write(JsonValue& root, JsonValue value, int maxDepth) const;

    // How far one assignment may write past the end of an array (the holes are stored).
    static constexpr size_t kMaxArrayGap = 1u << 16;

private:
    std::vector<std::string> keys_;
};
