#pragma once
// What the tournament windows show and play by: the terms of the tournament the user logged in
// to (its name, time and komi, from the tournament record of the login), the windows' title,
// and the heading of the round the user is in (from the server's participant answer).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/match_settings.h"

namespace jorvo {

struct TournamentTerms {
    std::string name;
    int main_time = 600;  // seconds
    int byoyomi = 30;     // seconds
    int periods = 5;
    double komi = 6.5;

    // Tournament games are byoyomi games without increment.
    MatchSettings settings() const;
};

// Absent, null or unreadable fields take their defaults; `match_main_min` holds seconds.
TournamentTerms read_tournament_terms(const std::optional<nlohmann::json>& record);

// `tour_title`, or `tour_title_named` with the tournament's name.
std::string tournament_title(const TournamentTerms& terms);

// "Final", "Semi-final", "Round 2 (last 8)", "Round 3" from `round` and `wins_left`, and the
// start time when `scheduled_at` holds one; empty when the answer says neither.
std::string tournament_round_heading(const nlohmann::json& participant);

}  // namespace jorvo
