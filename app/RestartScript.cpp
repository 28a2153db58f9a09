#include "app/RestartScript.h"

namespace {

// Replaces the first occurrence only, as the template has each placeholder once.
void ReplaceFirst(std::string& text, std::string_view placeholder, std::string_view value) {
    const size_t at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string MakeRestartScript(std::string_view program, int delaySeconds) {
    const int delay = delaySeconds > 0 ? delaySeconds : 2;
    // The placeholders are plain ASCII here; the program's name is inserted as bytes, so whatever it holds
    // cannot be mistaken for a placeholder.
    std::string script = "@echo off \r\n@ping 127.0.0.1 -n {delay} >nul\r\nstart \"\" \"{program}\"\r\ndel Restart.bat";
    ReplaceFirst(script, "{delay}", std::to_string(delay));
    ReplaceFirst(script, "{program}", program);
    return script;
}
