// ErrorMessage — the text the user is shown for an error number of the share service (its errno, 0 for
// success) or for one of our own numbers: -996 the list was cut at its bound on entries or folder depth,
// -997 the link no longer exists, -998 the page data (or a listing) could not be parsed, -999 a captcha was
// requested for a number that needs none, and 700 to 713 a request that failed on its way (HttpRequest's
// numbered failures, "713 读取数据失败!").
#pragma once

#include <string>

// Our text (see base/TextCodec.h). Numbers without a text of their own give "未知错误ID:" and the number.
std::string ErrorMessage(int errorNumber);
