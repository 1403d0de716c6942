#pragma once
// The messages of games against AI robots: the user's conditions for robot games, the terms a
// robot's challenge offers, and the start of a robot game with the robot's strength.

#include <nlohmann/json.hpp>
#include <optional>

#include "core/match_settings.h"
#include "realtime/robot_roster.h"

namespace jorvo::server::realtime {

// What the user sent with "set_bot_conditions".
struct BotConditions {
    bool fischer = false;
    int main_time = 600;  // seconds
    int byo_time = 30;
    int byo_periods = 5;

    friend bool operator==(const BotConditions&, const BotConditions&) = default;
};

// Missing byoyomi values keep the defaults of a user who never chose; nothing when a value is
// of the wrong kind or beyond what a game can use.
std::optional<BotConditions> read_bot_conditions(const nlohmann::json& message);

// The conditions a robot's challenge carries. Fischer games take their main time and increment
// from the served settings (`fischer_main_time`, `fischer_increment`), as the clients do.
MatchSettings challenge_terms(const BotConditions& conditions,
                              const nlohmann::json& public_settings);

// "match_accepted" naming the robot as the opponent, with `is_bot` and its strength; with
// `offloaded` the user's client computes the robot's moves and sends them to the server.
// `rated` false: either way the robot's side comes from the user's client, so the game changes
// no rating.
nlohmann::json robot_match_accepted(const Robot& robot, bool you_are_black, bool offloaded);

// The robot's part of those terms, also in a robot game's "game_resume" (from which a returning
// client restarts its engine): `is_bot`, the strength, `offloaded` and `rated` false.
void add_robot_terms(nlohmann::json& message, const RobotStrength& strength, bool offloaded);

// "match_started" for a robot account playing through its client against `opponent`: the
// strength it plays at, its client computing its moves (`server_computes` false).
nlohmann::json robot_account_match_started(const std::string& opponent, const std::string& rank,
                                           double elo, bool you_are_black,
                                           const RobotStrength& strength);

}  // namespace jorvo::server::realtime
