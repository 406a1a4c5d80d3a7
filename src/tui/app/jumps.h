// The keys that open the cart, the orders, the wishlist and the addresses
// from the landing screen and the catalogue.
#pragma once

#include <optional>
#include <string_view>

#include "tui/app/screen.h"

namespace tarvo::tui::app {

// The jump keys as the help lines say them.
inline constexpr const char* kJumpHelp = "ctrl+g cart | ctrl+o orders | ctrl+w wishlist | ctrl+t addresses";
// The load a jump key starts; none for any other key.
std::optional<Load> jumpLoad(const ScreenContext& app, std::string_view key);

}  // namespace tarvo::tui::app
