#pragma once
// What names a game for the analysis kept of it: everything that decides its positions and how
// they are judged (komi, the stones set up before the first move, the moves with their colours).
// Two games with the same key pass through the same positions under the same komi, so the
// analysis of one is the analysis of the other.

#include <cstddef>
#include <string>

#include "core/move.h"

namespace jorvo {

// "KM[7.5]AB[dd][pp]AW;B[pd];W[dd];B[];…": komi, the set-up stones of each colour sorted by
// point (the order they were written in changes no position), then every move up to the first
// resignation, a pass as an empty point.
std::string analysed_game_key(const MoveHistory& moves, const SetupStones& setup, double komi);

// The positions an analysis of these moves judges: the one before the first move and one after
// each move up to the first resignation.
std::size_t analysed_positions(const MoveHistory& moves);

}  // namespace jorvo
