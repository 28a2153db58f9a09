/*
 * Collects the commands that register themselves through static CliCommand objects and runs the
 * one named by the first argument, passing the remaining arguments as UTF-8. All output goes
 * through WriteTo as raw bytes. With no command, or an unknown one, the usage list goes to stderr
 * and the exit status is 2.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "base/TextCodec.h"
#include "tools/cli/CliCommand.h"

namespace {

// A function-local static is built on first use, so CliCommand constructors running during other
// files' static initialisation find it ready, whatever order those files initialise in.
std::vector<const CliCommand*>& Registry() {
    static std::vector<const CliCommand*> commands;
    return commands;
}

// Flushing after each write keeps stdout and stderr text in the order it was printed.
void WriteTo(FILE* stream, const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

void PrintUsage() {
    std::string text = "usage: quillet-cli <command> [arguments]\n";
    for (const CliCommand* c : CliCommand::All()) text += std::string("  quillet-cli ") + c->usage + "\n";
    CliPrintError(text);
}

}  // namespace

// Stores this in the registry, so each CliCommand must live as long as the program, as a static
// object does.
CliCommand::CliCommand(const char* commandName, const char* commandUsage, Handler commandHandler)
    : name(commandName), usage(commandUsage), handler(commandHandler) {
    Registry().push_back(this);
}

const std::vector<const CliCommand*>& CliCommand::All() { return Registry(); }

void CliPrint(const std::string& utf8) { WriteTo(stdout, utf8); }
void CliPrintError(const std::string& utf8) { WriteTo(stderr, utf8); }

int wmain(int argc, wchar_t** argv) {
    // Raw bytes on stdout and stderr: the text we print is UTF-8 already, so no CRLF or code-page translation.
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::wstring_view w(argv[i]);
        args.push_back(Utf16ToUtf8(std::u16string(w.begin(), w.end())));
    }
    if (args.empty()) {
        PrintUsage();
        return 2;
    }
    for (const CliCommand* c : CliCommand::All()) {
        // The first exact name match wins, and the handler's return value becomes the exit status.
        if (args[0] == c->name) return c->handler(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    PrintUsage();
    return 2;
}
