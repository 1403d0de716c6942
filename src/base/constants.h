#pragma once
// Program-wide constants. Board size, point values and star points live with the game core.

#include <string_view>

#include "core/constants.h"

namespace jorvo {

inline constexpr std::string_view APP_VERSION = "1.2.633";
inline constexpr std::string_view APP_BUILD = "20260812";

// Base board geometry in pixels; the board view rescales it on resize.
inline constexpr int CELL_SIZE = 36;
inline constexpr int MARGIN = 40;
inline constexpr int STONE_RADIUS = 18;

// Defaults of the server settings board_frame_width and board_frame_height.
inline constexpr double GAME_WINDOW_INITIAL_WIDTH_FRACTION = 0.6;
inline constexpr double GAME_WINDOW_INITIAL_HEIGHT_FRACTION = 0.78;

// LAN play: game connections, offer broadcasts (the next port carries "taken" notices) and the
// seconds between broadcasts.
inline constexpr int NET_TCP_PORT = 19937;
inline constexpr int NET_UDP_PORT = 19938;
inline constexpr int NET_BROADCAST_INTERVAL = 2;

}  // namespace jorvo
