// RestartScript — the batch script that brings the program back after a restart: it waits a moment (the
// old process must be gone), starts the program again and deletes itself.
//
//   @echo off ␍␊@ping 127.0.0.1 -n <delay> >nul␍␊start "" "<program>"␍␊del Restart.bat
//
// (no line break after the last line). The program is named by its full path, quoted, so a folder with
// spaces works; the caller passes the short (8.3) form where there is one, which keeps the script plain
// ASCII whatever language the folder names are in (cmd reads a script in the console's code page, not
// ours). Portable, so the bytes are tested natively.
#pragma once

#include <string>
#include <string_view>

inline constexpr char kRestartScriptName[] = "Restart.bat";

// The script's bytes for `program` (our text encoding) and a delay in seconds (0 or less: 2).
std::string MakeRestartScript(std::string_view program, int delaySeconds = 2);
