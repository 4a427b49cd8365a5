#pragma once
// The built-in configuration that the desktop shell reads: the window
// "main", the page's start address. Fixed at build time.
#include <cstdint>
#include <string_view>

#include "core/app_identity.h"

namespace orvane::desktop {

using orvane::kAppIdentifier;
using orvane::kAppVersion;
using orvane::kProductName;

inline constexpr std::string_view kWindowLabel = "main";
inline constexpr int kWindowWidth = 1400;
inline constexpr int kWindowHeight = 860;
inline constexpr int kWindowMinWidth = 960;
inline constexpr int kWindowMinHeight = 600;
// #0b0d12, opaque: shown until the page paints.
inline constexpr std::uint8_t kBackgroundRgb[3] = {0x0b, 0x0d, 0x12};

// The page is served from memory under this scheme and origin.
inline constexpr std::string_view kScheme = "orvane";
inline constexpr std::string_view kOrigin = "orvane://app";
inline constexpr std::string_view kStartUrl = "orvane://app/index.html";

// Name of the script message handler the page posts to.
inline constexpr std::string_view kMessageHandler = "orvane";

}  // namespace orvane::desktop
