/*
 * Adds up points per side from the ownership of each board point, then prisoners and komi, giving
 * Black's lead. The stones and dead grids must share one indexing and length.
 */
#include "board_count.h"

namespace jorvo::go_engine {

BoardCount count_board(const BoardCountInput& input) {
    BoardCount count;
    count.ownership = ownership_from_status(input.size, input.stones, input.dead);
    double black = 0;
    double white = 0;
    for (std::size_t i = 0; i < input.stones.size(); ++i) {
        const double owner = count.ownership[i];
        if (owner == 0) continue;
        const int stone = input.stones[i];
        const bool live_stone = stone != 0 && !input.dead[i];
        double points = 1;
        if (input.territory_scoring) {
            // A live stone is not territory; a dead one is territory and a prisoner besides.
            if (live_stone) {
                points = 0;
            } else if (stone != 0 && (stone == 1) != (owner > 0)) {
                // A dead white stone in Black's area has stone 2 and owner 1, so Black gets 2: the
                // point and the prisoner.
                points = 2;
            }
        }
        (owner > 0 ? black : white) += points;
    }
    if (input.territory_scoring) {
        black += input.captured_by_black;
        white += input.captured_by_white;
    }
    count.lead_black = black - white - input.komi;
    return count;
}

}  // namespace jorvo::go_engine
