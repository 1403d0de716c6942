#pragma once
// Screenshots of play against an AI robot: the robot conditions window and a running robot game
// whose robot the client's own engine (the staged default engine) plays, on the game server the
// environment names, which must have a robot that challenges idle users.

#include <filesystem>
#include <string>

namespace jorvo::shots {

// "robot_conditions_LANG" and "robot_game_LANG" for `user` (logged in with `password`). False
// (after saying why on standard error) when a step does not happen.
bool shoot_robot_play(const std::string& lang, const std::string& user, const std::string& password,
                      const std::filesystem::path& out);

}  // namespace jorvo::shots
