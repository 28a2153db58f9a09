// quillet-cli json <file> [path] [--json] - reads a file the way the program reads a service answer or a
// page's data literal, and prints the whole document or the value at a path. Handy to see what the share
// client would get out of a saved page, and a way to feed any file to the reader from outside.
#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/stat.h>

#include "base/TextCodec.h"
#include "script/JsonObject.h"
#include "tools/cli/CliCommand.h"

namespace {

constexpr const char kUsage[] = "json <file> [path] [--json]";

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

enum class ReadResult { Ok, Failed, TooLarge };

// Reads at most limit bytes; a longer file gives TooLarge without reading it whole.
ReadResult ReadFileBytes(const std::string& utf8Path, size_t limit, std::string& bytes) {
    const std::u16string widePath = Utf8ToUtf16(utf8Path);
    const wchar_t* path = reinterpret_cast<const wchar_t*>(widePath.c_str());
    struct _stat64 info;
    if (_wstat64(path, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return ReadResult::Failed;  // folders too
    std::unique_ptr<FILE, FileCloser> file(_wfopen(path, L"rb"));
    if (!file) return ReadResult::Failed;
    char buffer[1 << 16];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        if (got > 0) {
            if (bytes.size() + got > limit) return ReadResult::TooLarge;
            bytes.append(buffer, got);
        }
        if (got < sizeof buffer) return std::ferror(file.get()) ? ReadResult::Failed : ReadResult::Ok;
    }
}

int UsageError(const std::string& why) {
    CliPrintError("quillet-cli json: " + why + "\nusage: quillet-cli " + kUsage + "\n");
    return 2;
}

int RunJson(const std::vector<std::string>& args) {
    bool asJson = false;
    std::vector<std::string> positional;
    for (const std::string& arg : args) {
        if (arg == "--json") asJson = true;
        else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') return UsageError("unknown option " + arg);
        else positional.push_back(arg);
    }
    if (positional.empty()) return UsageError("no file given");
    if (positional.size() > 2) return UsageError("too many arguments");

    std::string utf8;
    switch (ReadFileBytes(positional[0], JsonReader::kMaxTextBytes, utf8)) {
        case ReadResult::Failed: CliPrintError("quillet-cli json: cannot read " + positional[0] + "\n"); return 2;
        case ReadResult::TooLarge:
            CliPrintError("quillet-cli json: " + positional[0] + " is larger than the reader accepts\n");
            return 1;
        case ReadResult::Ok: break;
    }
    size_t bomBytes = 0;
    if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) bomBytes = 3;
    const std::string text = Utf8ToText(std::string_view(utf8).substr(bomBytes));

    JsonObject document;
    if (!document.Parse(text)) {
        const JsonReadError& error = document.ParseError();
        // Report the place as a byte offset into the file, not into the converted text.
        const size_t fileOffset =
            bomBytes + TextToUtf8(std::string_view(text).substr(0, std::min(error.offset, text.size()))).size();
        const std::string why = error.message.empty() ? "the text holds null or undefined" : error.message;
        CliPrintError("quillet-cli json: " + positional[0] + ": refused at byte " + std::to_string(fileOffset) +
                      ": " + why + "\n");
        return 1;
    }
    const std::string result =
        positional.size() == 1 ? document.ToText() : document.Get(Utf8ToText(positional[1]), asJson);
    CliPrint(TextToUtf8(result) + "\n");
    return 0;
}

const CliCommand kJsonCommand("json", kUsage, &RunJson);

}  // namespace
