#include "position_evaluation.h"

#include <algorithm>
#include <cmath>

#include "game_count.h"

namespace jorvo::go_engine {

namespace {

// A position whose territory estimate leaves at most this many empty points undecided is in its
// last moves (finished games of strong players leave up to about 16): the count then corrects the
// estimate's mistakes about dead stones. On an open board a count of the stones as they stand
// would say nothing about who is ahead, so it is kept for games that two passes ended.
constexpr int kMostOpenPoints = 20;

}  // namespace

bool ends_with_two_passes(const PositionRecord& position) {
    const auto& moves = position.moves;
    return moves.size() >= 2 && moves[moves.size() - 1].second == "pass" &&
           moves[moves.size() - 2].second == "pass";
}

std::optional<Evaluation> evaluate_position(GnuGoSession& session,
                                            const EvaluationRequest& request) {
    const PositionRecord& position = *request.position;
    const int size = position.size;
    auto estimate_reply = session.command("estimate_score", request.deadline);
    if (!estimate_reply.ok()) return std::nullopt;
    auto estimate = parse_estimate_score(estimate_reply.text);
    if (!estimate) return std::nullopt;
    auto stones = read_stones(session, size, request.deadline);
    if (!stones) return std::nullopt;
    auto territory =
        session.command(std::string("initial_influence ") +
                            (request.to_move == 'B' ? "black" : "white") + " territory_value",
                        request.deadline);
    if (!territory.ok()) return std::nullopt;
    auto grid = parse_value_grid(territory.text, size);
    if (!grid) return std::nullopt;

    Evaluation evaluation;
    evaluation.lead_black = estimate->lead_black;
    evaluation.ownership = ownership_from_territory(*grid, *stones);
    int open_points = 0;
    for (std::size_t i = 0; i < stones->size(); ++i) {
        if ((*stones)[i] == 0 && std::abs(evaluation.ownership[i]) < 0.9) ++open_points;
    }
    const bool ended = ends_with_two_passes(position);
    if (ended || open_points <= kMostOpenPoints) {
        auto counted = count_game(session, position, request.deadline, stones);
        if (!counted) return std::nullopt;
        evaluation.lead_black = counted->count.lead_black;
        evaluation.ownership = std::move(counted->count.ownership);
        evaluation.settled = true;
    }
    // Once both players have passed the count is the result, dame and all.
    evaluation.unsettled = ended ? 0 : unsettled_points(evaluation.ownership);
    evaluation.winrate_black = black_winrate(evaluation.lead_black, evaluation.unsettled);
    return evaluation;
}

}  // namespace jorvo::go_engine
