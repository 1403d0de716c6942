#pragma once
// Screenshots of keyboard play: the game screen with the board's keyboard cursor beside the
// last-move mark, and the Help menu's key list (no server needed).

#include <filesystem>
#include <string>

namespace jorvo::shots {

// keys_board_LANG.png and keys_list_LANG.png; false (after saying why) when a step fails.
bool shoot_keyboard_play(const std::string& lang, const std::filesystem::path& out);

}  // namespace jorvo::shots
