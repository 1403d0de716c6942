#pragma once
// A running game between people written as text for the storage, and read back by the process
// that carries it on: its terms, seats, moves and both clocks as they stood.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/match_settings.h"
#include "core/move.h"
#include "realtime/measured_clock.h"

namespace jorvo::server::realtime {

struct KeptSeat {
    std::string handle;
    double elo = 0;  // the rating the game started with
    std::string rank;
    bool is_bot = false;
    // What the server showed of the player when the game started (the seat's own rating and
    // rank unless the account's had changed).
    double shown_elo = 0;
    std::string shown_rank;
};

struct RunningGameState {
    KeptSeat black;
    KeptSeat white;
    MatchSettings settings;
    std::string kind = "normal";
    MoveHistory moves;
    MeasuredClock::Reading black_clock;
    MeasuredClock::Reading white_clock;
    // What a room of another kind (a robot game) holds beyond this; null for a game between
    // people.
    nlohmann::json extra = nullptr;
};

std::string write_running_game_state(const RunningGameState& state);
// nullopt when the text is not a game this server wrote.
std::optional<RunningGameState> read_running_game_state(const std::string& text);

}  // namespace jorvo::server::realtime
