// DownloadFailureText — why the engine gave a download up (its failure code in state 7), in words a user
// understands. Our text (GBK). Portable.
#pragma once

#include <cstdint>
#include <string>

std::string DownloadFailureText(int32_t code);

// The same reason in a few words, for the statistics panel where one line holds about nine characters; the
// whole sentence goes to that line's tooltip.
std::string DownloadFailureBrief(int32_t code);
