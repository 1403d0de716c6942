#include "ui/board/board_services.h"

namespace jorvo {

BoardServices default_board_services() {
    BoardServices s;
    s.referee_score = [](const MoveHistory&, double, const std::string&) {
        return std::optional<CountResult>();
    };
    s.local_count = [](const Grid& board, double komi, const MoveHistory&, const std::string&) {
        const CountResult r = simple_area_count(board, komi, true);
        return ScoreOutcome{r.winner, r.result_text};
    };
    s.winrate = [](const MoveHistory&, double, const std::string&) { return WinrateOutcome{}; };
    return s;
}

}  // namespace jorvo
