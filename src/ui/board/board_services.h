#pragma once
// The engine services the board uses: the server's referee and the local count at the end of a
// game, and the win-rate estimate beside the board. They block for seconds, so the board calls
// them on worker threads with copies of the position; each must be safe to call from any thread.

#include <functional>
#include <optional>
#include <string>

#include "core/board_grid.h"
#include "core/move.h"
#include "core/result_text.h"

namespace jorvo {

// A count: winner "黒", "白" or "引き分け" with its result text, or no winner and the error.
struct ScoreOutcome {
    std::optional<std::string> winner;
    std::string text;
};

// Black's and White's win rates in percent and the engine's best move, or nothing.
struct WinrateOutcome {
    std::optional<double> black;
    std::optional<double> white;
    std::optional<std::string> best_move;
};

struct BoardServices {
    // The server's referee: nullopt when it gives nothing (the board then counts locally).
    std::function<std::optional<CountResult>(const MoveHistory& moves, double komi,
                                             const std::string& rules)>
        referee_score;
    // The local count of the position (engine first, simple count as its fallback).
    std::function<ScoreOutcome(const Grid& board, double komi, const MoveHistory& moves,
                               const std::string& rules)>
        local_count;
    std::function<WinrateOutcome(const MoveHistory& moves, double komi, const std::string& rules)>
        winrate;
};

// The services of the engine layer and the game server.
BoardServices default_board_services();

}  // namespace jorvo
