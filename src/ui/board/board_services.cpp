/*
 * Binds the board's three service slots to engine and server calls, adding BOARD_SIZE where the
 * callee takes it and repacking the local count and the win rates into the board's own outcome
 * types.
 */
#include "ui/board/board_services.h"

#include "engine/katago_scoring.h"
#include "engine/referee_score.h"

namespace jorvo {

BoardServices default_board_services() {
    BoardServices s;
    // An empty answer from here is what sends count_game on to local_count.
    s.referee_score = [](const MoveHistory& moves, double komi, const std::string& rules) {
        return server_referee_score(moves, komi, rules, BOARD_SIZE);
    };
    s.local_count = [](const Grid& board, double komi, const MoveHistory& moves,
                       const std::string& rules) {
        const CountResult r = calculate_territory_chinese(board, komi, moves, rules);
        return ScoreOutcome{r.winner, r.result_text};
    };
    s.winrate = [](const MoveHistory& moves, double komi, const std::string& rules) {
        const WinrateResult r = _katago_winrate(moves, komi, BOARD_SIZE, rules);
        return WinrateOutcome{r.black, r.white, r.best_move};
    };
    return s;
}

}  // namespace jorvo
