#pragma once
// The count of a finished position, done by the adapter itself from the stones on the board and
// the stones judged dead. GNU Go's own final_score plays the game out before counting; on an
// open board that play-out invents stones and territory the board does not have (and takes
// minutes), so its figure need not match the ownership of the same position. Counting here keeps
// score and ownership one reading of the board.
//
// Area scoring: each side's live stones plus the empty points (and dead stones) of the regions
// only its live stones touch; Black's lead is the difference less komi.
// Territory scoring: each side's territory (those regions' points without its own live stones)
// plus its prisoners (stones captured during the game and the dead stones it surrounds), less
// komi.

#include <vector>

#include "gnugo_readings.h"

namespace jorvo::go_engine {

struct BoardCountInput {
    int size = 19;
    StoneGrid stones;        // 0 empty, 1 black, 2 white; row-major from the top-left point
    std::vector<bool> dead;  // same indexing
    double komi = 7.5;
    bool territory_scoring = false;
    int captured_by_black = 0;  // stones taken off the board during the game
    int captured_by_white = 0;
};

struct BoardCount {
    double lead_black = 0;
    std::vector<double> ownership;  // 1 Black, -1 White, 0 neither
};

BoardCount count_board(const BoardCountInput& input);

}  // namespace jorvo::go_engine
