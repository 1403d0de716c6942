#pragma once
// What GNU Go's answers mean, and how they become KataGo's numbers.
//
// Score. GNU Go estimates with the komi it was given; "B+3.5" is Black ahead by 3.5 points. The
// adapter reports that as scoreLead 3.5 from Black's side, which is what KataGo's scoreLead
// means (the points by which Black leads, komi included). A settled position is counted by the
// adapter itself instead (board_count.h), so that its score is what its ownership adds up to.
//
// Win rate. GNU Go has no win rate, only a score. The adapter derives one from the score lead L
// (Black's side) with a logistic curve whose width follows how much of the board is unsettled:
//     winrate(Black) = 1 / (1 + exp(-L / s)),   s = 0.5 + 0.35 * sqrt(u)
// where u is the number of points whose ownership is below 0.9 in absolute value (0 once two
// passes have ended the game: the count is then the result). On an open board (u = 361) s is
// about 7.2, so a 7-point lead is a 73 % win rate; on a settled board (u = 0) s is 0.5, so a
// half-point win is 73 % and a 3-point win above 99 %.
//
// Ownership. Values from -1 to 1, positive for Black, row by row from the top-left point as
// KataGo writes them. On a settled position they come from GNU Go's life-and-death verdicts
// (game_count.h): live stones own their point, dead stones belong to the side that surrounds
// them, and an empty region touched by live stones of one colour only belongs to that colour
// (0 otherwise). On an open position they come from GNU Go's territory estimate
// (initial_influence territory_value).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jorvo::go_engine {

// "B+3.5" → 3.5, "W+2" → -2, "0" → 0 (Black's lead).
std::optional<double> parse_score_text(std::string_view text);

struct ScoreEstimate {
    double lead_black = 0;
    double spread = 0;  // distance between GNU Go's upper and lower bound
};
// "W+44.5 (upper bound: 102.4, lower: -13.5)".
std::optional<ScoreEstimate> parse_estimate_score(std::string_view text);

// "J5 43.76 E5 27.51" → moves with GNU Go's move values, best first.
std::vector<std::pair<std::string, double>> parse_top_moves(std::string_view text);

// dragon_status: "D4: alive\nQ16: dead\nK13: critical K12 J14" → the dead dragons' vertices.
std::vector<std::string> parse_dead_dragons(std::string_view text);

// Every blank- or line-separated token.
std::vector<std::string> split_tokens(std::string_view text);

// size × size numbers, top row first.
std::optional<std::vector<double>> parse_value_grid(std::string_view text, int size);

// Row-major index from the top-left point for a GTP vertex, or -1 (pass, malformed, off board).
int vertex_index(std::string_view vertex, int size);
std::string index_vertex(int index, int size);

// GNU Go writes PASS; KataGo writes pass.
std::string normalize_move(std::string_view move);

// Point values of a position: 0 empty, 1 black, 2 white.
using StoneGrid = std::vector<int>;

std::vector<double> ownership_from_territory(const std::vector<double>& territory_white_positive,
                                             const StoneGrid& stones);
std::vector<double> ownership_from_status(int size, const StoneGrid& stones,
                                          const std::vector<bool>& dead);

int unsettled_points(const std::vector<double>& ownership);
double black_winrate(double lead_black, int unsettled);

}  // namespace jorvo::go_engine
