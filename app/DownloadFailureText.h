// DownloadFailureText — why the engine gave a download up (its failure code in state 7), in words a user
// understands. Our text (GBK). Portable.
#pragma once

#include <cstdint>
#include <string>

std::string DownloadFailureText(int32_t code);
