// BuiltinResource — the pictures and skins the program carries inside itself.
//
// The files of resources/ (drawn by tools/gen-art, committed) are compiled into the program at build time;
// they are looked up by their file name there. The bytes are constant and live as long as the process.
#pragma once

#include <string_view>

// The two built-in skin containers: the default skin that start-up loads, and the second skin.
inline constexpr std::string_view kDefaultSkinResource = "default.skin";
inline constexpr std::string_view kSecondSkinResource = "second.skin";

// The application's own pictures.
inline constexpr std::string_view kBackgroundResource = "background.jpg";   // main window, 500 x 334
inline constexpr std::string_view kWindowIconResource = "icon.png";         // 72 x 68
inline constexpr std::string_view kBannerSlowResource = "banner-clouds.png";  // 190 x 50
inline constexpr std::string_view kBannerFastResource = "banner-plane.png";   // 80 x 28
inline constexpr std::string_view kFlipFrontResource = "flip-front.png";    // 70 x 29
inline constexpr std::string_view kFlipBackResource = "flip-back.png";      // 70 x 29
inline constexpr std::string_view kMenuDownloadResource = "menu-download.png";  // 17 x 17
inline constexpr std::string_view kMenuPauseResource = "menu-pause.png";        // 17 x 14
inline constexpr std::string_view kMenuContinueResource = "menu-continue.png";  // 17 x 14
inline constexpr std::string_view kMenuCancelResource = "menu-cancel.png";      // 17 x 17
inline constexpr std::string_view kMenuNewResource = "menu-new.png";            // 17 x 22
inline constexpr std::string_view kMenuRestartResource = "menu-restart.png";    // 17 x 17

struct BuiltinResourceEntry {
    const char* name;
    const unsigned char* data;
    unsigned size;
};

// The bytes of the resource with this file name; empty when there is none.
std::string_view BuiltinResource(std::string_view name);
// Every resource, for listings and checks.
const BuiltinResourceEntry* BuiltinResources(unsigned& count);
