#pragma once
// The positions the benchmark searches, from a game built into the engine (KataGo's benchmark
// too searches positions of a game of its own).

#include <string>
#include <vector>

#include "position_record.h"

namespace jorvo::go_engine {

// The built-in game, Black first, as GTP vertices.
std::vector<std::string> benchmark_game_moves();

// `count` positions spread evenly over the game, each with at least one move played; the
// last is the game's end. Komi 7.5 on 19 lines.
std::vector<PositionRecord> benchmark_positions(int count);

}  // namespace jorvo::go_engine
