// JsonObject — a JSON document (or a share page's data literal) read once into a tree and queried and
// edited by path: Get("file_list.list[0].fs_id", true).
//
// Paths are JavaScript member expressions relative to the document (see JsonPath): names joined by ".",
// indices in brackets, .length of arrays and strings; a path that starts with "[" addresses an element of
// a document that is itself an array. Answers follow JavaScript: the plain form of a value is String(value)
// (so a number comes back in its shortest round-trip text), the JSON form is JSON.stringify(value) - except
// that a number read from text keeps the digits it was written with, so a file id beyond 2^53 survives.
// A path that leads nowhere gives empty text, 0 or false, never an error.
//
// The document is data only: Parse and the "raw" setters read their text with JsonReader, which refuses
// anything that would have to be run (a call, an assignment, a variable), so no text from the network can
// make the program do anything. A refused text leaves the document as the operation's note says.
//
// Copies are independent documents. A JsonObject is not thread-safe; use each from one thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/JsonPath.h"
#include "script/JsonReader.h"
#include "script/JsonValue.h"

class JsonObject {
public:
    // Type codes of TypeOf and Reset.
    static constexpr int kTypeNull = 0;  // null, undefined or absent
    static constexpr int kTypeNumber = 2;
    static constexpr int kTypeObject = 4;
    static constexpr int kTypeArray = 5;
    static constexpr int kTypeString = 6;
    static constexpr int kTypeOther = -1;  // a boolean

    JsonObject();  // the empty object {}

    // Replaces the document with the value the text holds. True when it is neither null nor undefined.
    // A text that is not data leaves the document null and returns false (see ParseError).
    bool Parse(std::string_view text);
    // JSON form of the whole document ("null" after a failed Parse).
    std::string ToText() const;

    // document.path = value: the value as a string, or with raw the value read as data (empty counts as
    // {}); a refused value changes nothing.
    void SetValue(std::string_view path, std::string_view value, bool raw = false);
    // document.path = the value the expression's text holds (empty text: undefined).
    void SetExpr(std::string_view path, std::string_view expression);
    void SetNumber(std::string_view path, double number);
    // The number at the path; a string holding a number gives that number, true gives 1, anything else 0.
    double GetNumber(std::string_view path) const;
    std::string GetJson(std::string_view path) const;
    // Plain form, or the JSON form with asJson. An empty path names nothing and gives empty text.
    std::string Get(std::string_view path, bool asJson = false) const;
    // The same for paths parsed once (JsonPath::Parse), for loops that read the same fields of many
    // elements: GetAt(list, i, size) is Get("list[i].size") without building and parsing that text for
    // every element and field.
    std::string Get(const JsonPath& path, bool asJson = false) const;
    std::string GetAt(const JsonPath& array, int index, const JsonPath& field, bool asJson = false) const;
    // A new object holding a JSON copy of the value at the path (null when there is none).
    JsonObject GetObject(std::string_view path) const;
    // Members of the object or elements of the array at the path (the document when empty); else 0.
    int Count(std::string_view path = {}) const;
    // Appends the value to the array at the path, making the target an empty array first when it is not.
    void Push(std::string_view value, std::string_view path = {}, bool raw = false);
    JsonObject GetElementObject(int index, std::string_view path = {}) const;
    std::string GetElement(int index, std::string_view path = {}, bool asJson = false) const;
    // document[index] = value.
    void SetElement(int index, std::string_view value, bool raw = false);
    // Removes one element of the document array, JavaScript's splice(index, 1) (negative counts from the end).
    void RemoveElement(int index);
    // kTypeNull or kTypeObject: {}; kTypeArray: []; any other type leaves the document alone.
    void Reset(int type);
    // document = value.
    void SetWhole(std::string_view value, bool raw = false);
    // True when the path leads to a value that is neither null nor undefined.
    bool Has(std::string_view path) const;
    // The member names of the object at the path (indices of an array) into names; returns their number.
    int MemberNames(std::vector<std::string>& names, std::string_view path = {}) const;
    int TypeOf(std::string_view path = {}) const;
    void Clear();

    // Why the last Parse refused its text (offset 0 and empty message after a successful one).
    const JsonReadError& ParseError() const { return parseError_; }

    static constexpr int kMaxDepth = JsonReader::kMaxDepth;

private:
    // Value at a path for reading; nullptr on an error or a path that does not parse.
    const JsonValue* Find(std::string_view path, JsonValue& scratch) const;
    const JsonValue* FindElement(int index, std::string_view path, JsonValue& scratch) const;
    void Assign(std::string_view path, JsonValue value);
    // The value a setter stores: the text itself, or with raw the data it holds. False when refused.
    static bool ValueFrom(std::string_view text, bool raw, JsonValue& out);
    static JsonObject Holding(const JsonValue* value);

    JsonValue document_;
    JsonReadError parseError_;
};
