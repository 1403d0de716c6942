#pragma once
// What watchers are told: the list of running games, a game's state when they join it, and
// the win rates that follow it.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "realtime/game_room.h"

namespace jorvo::server::realtime {

// Win rates of Black and White in percent; empty when the server has none for the position.
struct FormRates {
    std::optional<double> black;
    std::optional<double> white;
};

// One "game_list" entry of a running game.
Json game_list_entry(const GameRoom& room, const FormRates& form);
Json game_list(const std::vector<Json>& entries);

// "spectate_state" with the game so far: players, terms, every stone and pass, clocks, form.
Json spectate_state(const GameRoom& room, const FormRates& form);
// "spectate_state" that the client ignores (`ok` false): the game is not running.
Json spectate_refusal(int no, const std::string& reason);

Json form_message(const FormRates& form);

}  // namespace jorvo::server::realtime
