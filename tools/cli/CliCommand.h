// CliCommand — how quillet-cli's commands find their way into the program: each command's file defines a
// static CliCommand, which adds itself to the table that main() dispatches on.
#pragma once

#include <string>
#include <vector>

// Exit codes every command keeps to: 0 success, 1 the work failed, 2 usage or file error.
struct CliCommand {
    using Handler = int (*)(const std::vector<std::string>& args);  // args are UTF-8, without the command name

    CliCommand(const char* name, const char* usage, Handler handler);

    const char* name;
    const char* usage;
    Handler handler;

    static const std::vector<const CliCommand*>& All();
};

// Console output in UTF-8, whatever the console's code page.
void CliPrint(const std::string& utf8);
void CliPrintError(const std::string& utf8);
