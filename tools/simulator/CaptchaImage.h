// CaptchaImage — the picture the simulator's captcha address serves: the characters drawn large enough for
// a person to read (a 5x7 dot font scaled up), over light noise, as a 24-bit BMP that GDI+ and every image
// viewer open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace simulator {

// The characters captchas are made of: none that look alike (no 0/O, 1/I/L, 9/g).
inline constexpr std::string_view kCaptchaAlphabet = "2345678ACEFHKMNPRTWXY";

std::string RenderCaptchaBmp(std::string_view text, std::uint64_t seed);

}  // namespace simulator
