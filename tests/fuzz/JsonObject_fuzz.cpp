// The JSON reader, path evaluation and document operations on arbitrary input. Input: one flags byte
// (bit 0 raw values, bit 1 JSON form, bits 2-7 pick the operations), then the document text, a zero byte,
// a path, a zero byte, a value. Beyond memory safety and bounded time:
// - a document that Parse accepts prints as JSON that reads back, and prints the same from then on;
// - the JSON form of any value read by path reads back (or is "null" or empty);
// - whatever the setters do, the document still prints as JSON that reads back (depth stays bounded).
#include "script/JsonObject.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition) \
    do { if (!(condition)) { fprintf(stderr, "check failed: %s\n", #condition); abort(); } } while (0)

namespace {

// The document prints as JSON that reads back, and a second round prints the same text.
void CheckPrintsStably(const JsonObject& doc) {
    const std::string first = doc.ToText();
    JsonObject reread;
    if (!reread.Parse(first)) {
        FUZZ_CHECK(first == "null" || first.empty());
        return;
    }
    const std::string second = reread.ToText();
    JsonObject again;
    FUZZ_CHECK(again.Parse(second));
    FUZZ_CHECK(again.ToText() == second);
}

void CheckJsonFormReadsBack(const std::string& json) {
    if (json.empty() || json == "null") return;
    JsonObject reread;
    FUZZ_CHECK(reread.Parse(json));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const bool raw = flags & 1, asJson = flags & 2;
    const int operation = flags >> 2;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t zero1 = input.find('\0');
    const size_t zero2 = zero1 == std::string::npos ? std::string::npos : input.find('\0', zero1 + 1);
    const std::string text = input.substr(0, zero1);
    const std::string path = zero1 == std::string::npos ? "" : input.substr(zero1 + 1, zero2 - zero1 - 1);
    const std::string value = zero2 == std::string::npos ? "" : input.substr(zero2 + 1);

    JsonObject doc;
    const bool parsed = doc.Parse(text);
    if (!parsed) {
        FUZZ_CHECK(doc.ToText() == "null" || doc.ToText().empty());
        FUZZ_CHECK(doc.ParseError().offset <= text.size());
    }
    CheckPrintsStably(doc);

    // Reads never change the document.
    const std::string before = doc.ToText();
    CheckJsonFormReadsBack(doc.Get(path, true));
    (void)doc.Get(path, asJson);
    (void)doc.GetNumber(path);
    (void)doc.Has(path);
    (void)doc.TypeOf(path);
    std::vector<std::string> names;
    FUZZ_CHECK(doc.MemberNames(names, path) == static_cast<int>(names.size()));
    FUZZ_CHECK(doc.Count(path) == static_cast<int>(names.size()));
    CheckPrintsStably(doc.GetObject(path));
    const int index = static_cast<int>(value.size() % 7) - 2;
    CheckJsonFormReadsBack(doc.GetElement(index, path, true));
    CheckPrintsStably(doc.GetElementObject(index, path));
    FUZZ_CHECK(doc.ToText() == before);

    switch (operation % 8) {
        case 0: doc.SetValue(path, value, raw); break;
        case 1: doc.SetExpr(path, value); break;
        case 2: doc.SetNumber(path, static_cast<double>(value.size()) - 3.5); break;
        case 3: doc.Push(value, path, raw); break;
        case 4: doc.SetElement(index, value, raw); break;
        case 5: doc.RemoveElement(index); break;
        case 6: doc.SetWhole(value, raw); break;
        default: doc.Reset(index + 2); break;
    }
    // Writes repeated on the result: the depth bound must hold however often one nests.
    if (operation & 8) {
        for (int i = 0; i < 3; ++i) doc.SetValue(path, doc.ToText(), true);
    }
    CheckPrintsStably(doc);
    return 0;
}
