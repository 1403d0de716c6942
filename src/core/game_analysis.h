#pragma once
// The judgement of every position of a game (Black's winning chance and lead), the biggest
// mistakes it shows, and its compact text form kept in records so that a reopened record
// needs no second analysis.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/move.h"

namespace jorvo {

struct PositionJudgement {
    double black = 50;           // Black's winning chance, percent
    std::optional<double> lead;  // points Black leads by; the server's judge gives none
    friend bool operator==(const PositionJudgement&, const PositionJudgement&) = default;
};

struct GameAnalysis {
    int visits = 0;
    // One entry per position: [0] before the first move, [i] after i moves.
    std::vector<std::optional<PositionJudgement>> positions;

    bool complete() const;
    std::size_t judged() const;
    friend bool operator==(const GameAnalysis&, const GameAnalysis&) = default;
};

// What a move cost its player: points of lead when both positions have a lead, else
// percentage points of winning chance.
struct Mistake {
    std::size_t move = 0;  // move count: the position after it is positions[move]
    int player = 0;
    double loss = 0;
    bool in_points = true;
    friend bool operator==(const Mistake&, const Mistake&) = default;
};

// The costliest moves of `player` (largest loss first, at most `count`), leaving out moves
// that lost nothing.
std::vector<Mistake> biggest_mistakes(const GameAnalysis& analysis, const MoveHistory& moves,
                                      int player, std::size_t count = 5);

// "1 300 54.3:2.5 55.0 - …": version, visits, then per position Black's percentage and, after
// a colon, the lead ("-" for a position not judged). Plain characters that need no escaping.
std::string encode_game_analysis(const GameAnalysis& analysis);
// Nothing for text that is not such a form (another version, bad numbers, values out of range).
std::optional<GameAnalysis> decode_game_analysis(std::string_view text);

// The comment a record carries for a judged position, for any SGF program to show.
std::string judgement_comment(const PositionJudgement& judgement);

}  // namespace jorvo
