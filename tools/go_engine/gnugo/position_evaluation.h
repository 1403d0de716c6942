#pragma once
// GNU Go's judgement of a position in KataGo's terms: Black's score lead, ownership and the
// derived win rate (see gnugo_readings.h for how each is formed).

#include <optional>
#include <vector>

#include "gnugo_position.h"
#include "gnugo_session.h"

namespace jorvo::go_engine {

struct Evaluation {
    double lead_black = 0;
    std::vector<double> ownership;  // Black positive, row-major from the top-left point
    bool settled = false;           // counted on the board (game_count.h), not estimated
    int unsettled = 0;
    double winrate_black = 0.5;
};

struct EvaluationRequest {
    const PositionRecord* position = nullptr;  // already on the session
    char to_move = 'B';
    std::optional<Clock::time_point> deadline;
};

// Nullopt when the session failed (it may then be dead).
std::optional<Evaluation> evaluate_position(GnuGoSession& session,
                                            const EvaluationRequest& request);

bool ends_with_two_passes(const PositionRecord& position);

}  // namespace jorvo::go_engine
