#pragma once
// Stateless answers to two questions about a game, each from a one-shot engine run in analysis
// mode: who won and by how much (the count at the end of a game), and the winning chances of
// the current position. The count falls back to a simple area count when the engine cannot
// run. Every call blocks its caller for up to three minutes; callers use background threads.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/board_grid.h"
#include "core/move.h"
#include "core/result_text.h"
#include "engine/engine_environment.h"

namespace jorvo {

// A failed engine count (missing engine or model, an engine that died, a time-out, an engine
// error); calculate_territory_chinese counts on the board instead.
class KataGoScoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct KataGoScore {
    double score_lead = 0;  // positive: Black leads
    std::vector<double> ownership;
};

// Black's and White's win rate in percent (one decimal) and the engine's best move (a vertex,
// "pass" or empty); all empty when no answer could be had.
struct WinrateResult {
    std::optional<double> black;
    std::optional<double> white;
    std::optional<std::string> best_move;
};

// The score of the position after the history. Throws KataGoScoreError.
KataGoScore _katago_score(const MoveHistory& move_history, double komi = 7.5, int size = 19,
                          const std::string& rules = "chinese",
                          const EngineEnvironment& env = engine_environment());

// Never throws: a missing engine, a failed run or a time-out give three empties.
WinrateResult _katago_winrate(const MoveHistory& move_history, double komi = 7.5, int size = 19,
                              const std::string& rules = "chinese",
                              const EngineEnvironment& env = engine_environment());

// The count: with a move history the engine's score (rounded as the komi allows), otherwise
// or when the engine fails the area count on the board, marked as a fallback in the latter
// case and noted in the engine's stderr log.
CountResult calculate_territory_chinese(
    const Grid& board, double komi = 7.5,
    const std::optional<MoveHistory>& move_history = std::nullopt,
    const std::string& rules = "chinese", const EngineEnvironment& env = engine_environment());

}  // namespace jorvo
