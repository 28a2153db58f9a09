/*
 * Keeps one JsonValue tree as the document and answers reads and writes addressed by path text.
 * Each path-taking method parses its text with JsonPath::Parse on every call. Reads go through
 * JsonPath::Read with a local scratch value that holds computed lengths. Writes go through Assign,
 * which calls JsonPath::Write with kMaxDepth. Setters get their values from ValueFrom, which
 * either wraps the text as a string or reads it with JsonReader. Parse and ParseError share
 * parseError_, which only Parse changes, and reads that find nothing give empty text, 0 or the
 * null type.
 */
#include "script/JsonObject.h"

#include <algorithm>

#include "script/JsonPath.h"

JsonObject::JsonObject() : document_(JsonValue::Object()) {}

bool JsonObject::Parse(std::string_view text) {
    // The document is made null before reading, so a refused text leaves it null rather than
    // keeping the previous tree; the error is reset so a success reports an empty one.
    document_ = JsonValue::Null();
    parseError_ = JsonReadError{};
    JsonValue value;
    if (!JsonReader::Read(text, value, &parseError_)) return false;
    document_ = std::move(value);
    // A text that reads cleanly but holds null or undefined, such as "null", still returns false,
    // with the document set to that value.
    return !document_.IsNullish();
}

std::string JsonObject::ToText() const { return document_.JsonText(); }

const JsonValue* JsonObject::Find(std::string_view path, JsonValue& scratch) const {
    JsonPath parsed;
    if (!JsonPath::Parse(path, parsed)) return nullptr;
    return parsed.Read(document_, scratch);
}

// Adds the index as one more step, so index 2 with path "list" reads list[2]. A negative index
// becomes the name "-1", which an array does not treat as an index and reads as undefined.
const JsonValue* JsonObject::FindElement(int index, std::string_view path, JsonValue& scratch) const {
    JsonPath parsed;
    if (!JsonPath::Parse(path, parsed)) return nullptr;
    parsed.Append(JsonPath::Element(index));
    return parsed.Read(document_, scratch);
}

bool JsonObject::ValueFrom(std::string_view text, bool raw, JsonValue& out) {
    // Without raw the text is always stored as a string and never refused, so "12" is stored as
    // the string "12", not a number.
    if (!raw) {
        out = JsonValue::String(std::string(text));
        return true;
    }
    return JsonReader::Read(text, out);
}

void JsonObject::Assign(std::string_view path, JsonValue value) {
    JsonPath parsed;
    if (!JsonPath::Parse(path, parsed)) return;
    parsed.Write(document_, std::move(value), kMaxDepth);  // an empty path names nothing to assign to
}

void JsonObject::SetValue(std::string_view path, std::string_view value, bool raw) {
    JsonValue v;
    // A raw value that JsonReader refuses returns here, leaving the document unchanged.
    if (!ValueFrom(raw && value.empty() ? std::string_view("{}") : value, raw, v)) return;
    Assign(path, std::move(v));
}

void JsonObject::SetExpr(std::string_view path, std::string_view expression) {
    JsonValue v;  // an empty expression stands for undefined
    // Text that is not data changes nothing; an empty expression skips the reader and assigns the
    // default value.
    if (!expression.empty() && !JsonReader::Read(expression, v)) return;
    Assign(path, std::move(v));
}

void JsonObject::SetNumber(std::string_view path, double number) { Assign(path, JsonValue::Number(number)); }

double JsonObject::GetNumber(std::string_view path) const {
    // An empty path gives 0 even when the document itself is a number.
    if (path.empty()) return 0;
    JsonValue scratch;
    const JsonValue* v = Find(path, scratch);
    if (v == nullptr) return 0;
    switch (v->kind()) {
        case JsonValue::Kind::Number: return v->number();
        case JsonValue::Kind::Boolean: return v->boolean() ? 1 : 0;
        case JsonValue::Kind::String: {
            JsonValue number;
            // The string is read as a literal, so "12" gives 12, "0x10" gives 16 and " 5 " gives 5
            // (surrounding space is skipped). "abc" and "true" give 0, the second because it reads
            // as a boolean, not a number.
            if (JsonReader::Read(v->text(), number) && number.kind() == JsonValue::Kind::Number) return number.number();
            return 0;
        }
        default: return 0;
    }
}

std::string JsonObject::GetJson(std::string_view path) const { return Get(path, true); }

std::string JsonObject::Get(std::string_view path, bool asJson) const {
    JsonPath parsed;
    // Unlike Find, an empty path is refused here, so the whole document is never returned through
    // Get.
    if (!JsonPath::Parse(path, parsed) || parsed.empty()) return {};
    JsonValue scratch;
    const JsonValue* v = parsed.Read(document_, scratch);
    if (v == nullptr) return {};
    return asJson ? v->JsonText() : v->PlainText();
}

std::string JsonObject::Get(const JsonPath& path, bool asJson) const {
    if (path.empty()) return {};
    JsonValue scratch;
    const JsonValue* v = path.Read(document_, scratch);
    if (v == nullptr) return {};
    return asJson ? v->JsonText() : v->PlainText();
}

std::string JsonObject::GetAt(const JsonPath& array, int index, const JsonPath& field, bool asJson) const {
    JsonValue scratch;
    const JsonValue* a = array.Read(document_, scratch);
    // The direct route reads the element by position, without copying the array path and appending
    // the index and field for every element.
    if (a != nullptr && a->kind() == JsonValue::Kind::Array && index >= 0 &&
        static_cast<size_t>(index) < a->elements().size()) {
        const JsonValue& element = a->elements()[static_cast<size_t>(index)];
        // The field is read from the element with the same scratch; an empty field returns the
        // element itself.
        const JsonValue* v = field.empty() ? &element : field.Read(element, scratch);
        if (v == nullptr) return {};
        return asJson ? v->JsonText() : v->PlainText();
    }
    // anything else (an object with numeric names, an index out of range) by the general rules
    JsonPath whole = array;
    // For example, an object with a member "3" and index 3 reaches that member through the general
    // lookup, and an index past the end reads as undefined.
    whole.Append(JsonPath::Element(index));
    whole.Append(field);
    return Get(whole, asJson);
}

JsonObject JsonObject::Holding(const JsonValue* value) {
    JsonObject object;
    // Null and undefined both become a null document, so Count and Has on the result give 0 and
    // false.
    if (value == nullptr || value->IsNullish()) object.document_ = JsonValue::Null();
    else object.document_ = value->JsonCopy();
    return object;
}

JsonObject JsonObject::GetObject(std::string_view path) const {
    JsonPath parsed;
    if (!JsonPath::Parse(path, parsed) || parsed.empty()) return Holding(nullptr);
    JsonValue scratch;
    return Holding(parsed.Read(document_, scratch));
}

// An empty path reaches the document itself, so Count() counts its top-level members or elements;
// strings, numbers and booleans count as 0.
int JsonObject::Count(std::string_view path) const {
    JsonValue scratch;
    const JsonValue* v = Find(path, scratch);
    if (v == nullptr) return 0;
    if (v->kind() == JsonValue::Kind::Object) return static_cast<int>(v->members().size());
    if (v->kind() == JsonValue::Kind::Array) return static_cast<int>(v->elements().size());
    return 0;
}

void JsonObject::Push(std::string_view value, std::string_view path, bool raw) {
    JsonPath parsed;
    if (!JsonPath::Parse(path, parsed)) return;
    JsonValue element;
    // Even when nothing is appended, the target is still turned into an array below.
    const bool pushesNothing = raw && value.empty();  // push() with no argument
    if (!pushesNothing && !ValueFrom(value, raw, element)) return;
    // Checked before anything changes, so a value that would nest too deeply leaves the target as
    // it was.
    if (static_cast<int>(parsed.size()) + 1 + element.Depth() > kMaxDepth) return;

    JsonValue* target = parsed.empty() ? &document_ : parsed.Slot(document_);
    if (target == nullptr || target->kind() != JsonValue::Kind::Array) {
        // Whatever is there is replaced by an empty array; a missing parent makes that fail, as it would
        // in JavaScript.
        if (parsed.empty()) document_ = JsonValue::Array();
        else if (!parsed.Write(document_, JsonValue::Array(), kMaxDepth)) return;
        // The slot is looked up again because Write replaced the value the old pointer referred
        // to.
        target = parsed.empty() ? &document_ : parsed.Slot(document_);
        if (target == nullptr) return;
    }
    if (!pushesNothing) target->elements().push_back(std::move(element));
}

JsonObject JsonObject::GetElementObject(int index, std::string_view path) const {
    JsonValue scratch;
    return Holding(FindElement(index, path, scratch));
}

std::string JsonObject::GetElement(int index, std::string_view path, bool asJson) const {
    JsonValue scratch;
    const JsonValue* v = FindElement(index, path, scratch);
    if (v == nullptr) return {};
    return asJson ? v->JsonText() : v->PlainText();
}

// Writes through a one-step path, so a document that is an object gets a member named by the
// index, and an array grows by at most kMaxArrayGap holes. A negative index names no element of an
// array and changes nothing.
void JsonObject::SetElement(int index, std::string_view value, bool raw) {
    JsonValue v;
    if (raw && value.empty()) return;  // "document[i]=" with nothing after it
    if (!ValueFrom(value, raw, v)) return;
    JsonPath::Element(index).Write(document_, std::move(v), kMaxDepth);
}

void JsonObject::RemoveElement(int index) {
    // Only an array document loses elements; an object or scalar document is left alone.
    if (document_.kind() != JsonValue::Kind::Array) return;
    std::vector<JsonValue>& elements = document_.elements();
    const long long size = static_cast<long long>(elements.size());
    // Done in long long so that size plus a negative int cannot wrap. With size 5: index -2 gives
    // start 3, -9 gives 0, and 7 gives 5, which removes nothing.
    long long start = index < 0 ? std::max(size + index, 0LL) : std::min<long long>(index, size);
    if (start < size) elements.erase(elements.begin() + start);
}

void JsonObject::Reset(int type) {
    if (type == kTypeNull || type == kTypeObject) document_ = JsonValue::Object();
    else if (type == kTypeArray) document_ = JsonValue::Array();
}

void JsonObject::SetWhole(std::string_view value, bool raw) {
    // Without raw, empty text replaces the document with an empty string.
    if (raw && value.empty()) return;  // "document=" with nothing after it
    JsonValue v;
    if (!ValueFrom(value, raw, v)) return;
    document_ = std::move(v);
}

bool JsonObject::Has(std::string_view path) const {
    if (path.empty()) return false;
    JsonValue scratch;
    const JsonValue* v = Find(path, scratch);
    // Find returns undefined for a missing member, so absent, null and undefined members all give
    // false.
    return v != nullptr && !v->IsNullish();
}

int JsonObject::MemberNames(std::vector<std::string>& names, std::string_view path) const {
    // The vector is cleared first, so a path that finds nothing leaves it empty and returns 0.
    names.clear();
    JsonValue scratch;
    const JsonValue* v = Find(path, scratch);
    if (v == nullptr) return 0;
    if (v->kind() == JsonValue::Kind::Object) {
        for (const JsonMember& m : v->members()) names.push_back(m.name);
    } else if (v->kind() == JsonValue::Kind::Array) {
        // Array positions are listed as decimal text, "0" up to size minus one, holes included.
        for (size_t i = 0; i < v->elements().size(); ++i) names.push_back(std::to_string(i));
    }
    return static_cast<int>(names.size());
}

int JsonObject::TypeOf(std::string_view path) const {
    JsonValue scratch;
    const JsonValue* v = Find(path, scratch);
    // A path that does not parse or steps into null reports kTypeNull, as an absent value does.
    if (v == nullptr) return kTypeNull;
    switch (v->kind()) {
        case JsonValue::Kind::Undefined:
        case JsonValue::Kind::Null: return kTypeNull;
        case JsonValue::Kind::Number: return kTypeNumber;
        case JsonValue::Kind::String: return kTypeString;
        case JsonValue::Kind::Array: return kTypeArray;
        case JsonValue::Kind::Object: return kTypeObject;
        // Booleans reach this branch, because they have no type code of their own.
        default: return kTypeOther;
    }
}

void JsonObject::Clear() { document_ = JsonValue::Object(); }
