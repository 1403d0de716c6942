#pragma once
// The process-wide colour theme ("light" or "dark"), read once at start-up from the settings
// file and looked up with T.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace jorvo {

// The current theme's colour for `key` ("#rrggbb" or a colour name). Keys are fixed names of our
// own code; an unknown key is logged as an error and gives magenta so that it shows.
const std::string& T(std::string_view key);

// The same colour as red, green and blue, 0 to 255 (panel_bg_rgb and board_bg_rgb are meant to
// be read this way).
std::array<int, 3> T_rgb(std::string_view key);

// "light" or "dark".
std::string get_theme();

// Makes the theme current when it is "light" or "dark"; anything else is ignored.
void set_theme(std::string_view name);

// Start-up: the theme from igo_config.json in the data folder ("light" when absent or bad).
void _load_theme_from_config();

// Every key of the theme table, in table order.
std::vector<std::string> theme_keys();

}  // namespace jorvo
