#pragma once
// A position as the front ends keep it: the board size, komi and a move list of GTP vertices
// (set-up stones first, as moves), which every back end replays its own way.

#include <string>
#include <utility>
#include <vector>

namespace jorvo::go_engine {

struct PositionRecord {
    int size = 19;
    double komi = 7.5;
    // ('B' or 'W', vertex or "pass"); stones set up before the game come first, as moves.
    std::vector<std::pair<char, std::string>> moves;
    friend bool operator==(const PositionRecord&, const PositionRecord&) = default;
};

// The side to move: the other colour than the last move's, `initial_player` on an empty list.
char side_to_move(const PositionRecord& position, char initial_player = 'B');

// A number in the shortest form that reads back the same ("7.5", "-150").
std::string format_number(double value);

// A count as GTP's final_score gives it: "B+3.5", "W+0.5", "0".
std::string score_text(double lead_black);

}  // namespace jorvo::go_engine
