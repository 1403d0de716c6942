/*
 * Judges a position by asking a GNU Go session for a score estimate, the stones and a territory
 * grid, and turns them into a lead, an ownership per point and a win rate for Black. When the game
 * is over or nearly so and the request allows it, a full count replaces the estimated lead and
 * ownership. The session must already hold the position, since only its size and last moves are
 * read here. A failed command yields no evaluation at all.
 */
#include "position_evaluation.h"

#include <algorithm>
#include <cmath>

namespace jorvo::gnugo_engine {

namespace {

// A position whose territory estimate leaves at most this many empty points undecided is in its
// last moves (finished games of strong players leave up to about 16): GNU Go's full count then
// costs little and corrects the estimate's mistakes about dead stones. On an open board it
// would play the game out and take minutes.
constexpr int kMostOpenPoints = 20;

// An empty time means no limit, so the other one wins; two empty ones stay empty.
std::optional<Clock::time_point> earlier(std::optional<Clock::time_point> a,
                                         std::optional<Clock::time_point> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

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
    // Stones never count as open. With 20 open points the count below is tried; with 21 it is
    // tried only after two passes.
    for (std::size_t i = 0; i < stones->size(); ++i) {
        if ((*stones)[i] == 0 && std::abs(evaluation.ownership[i]) < 0.9) ++open_points;
    }
    const bool try_count = request.allow_final_score &&
                           (ends_with_two_passes(position) || open_points <= kMostOpenPoints);
    if (try_count) {
        // Both final commands share this one point in time, so the second has only what the first
        // left over.
        auto final_deadline = earlier(request.deadline, request.final_score_deadline);
        auto counted = session.command("final_score", final_deadline);
        if (!counted.ok()) return std::nullopt;
        auto dead_reply = session.command("final_status_list dead", final_deadline);
        if (!dead_reply.ok()) return std::nullopt;
        // If the score text cannot be read, the estimated lead and ownership stay and the
        // evaluation is not marked settled.
        if (auto lead = parse_score_text(counted.text)) {
            std::vector<bool> dead(stones->size(), false);
            for (const auto& vertex : split_tokens(dead_reply.text)) {
                int index = vertex_index(vertex, size);
                if (index >= 0) dead[static_cast<std::size_t>(index)] = true;
            }
            evaluation.lead_black = *lead;
            evaluation.ownership = ownership_from_status(size, *stones, dead);
            evaluation.settled = true;
        }
    }
    // These two come last because they must be derived from whichever lead and ownership were
    // kept.
    evaluation.unsettled = unsettled_points(evaluation.ownership);
    evaluation.winrate_black = black_winrate(evaluation.lead_black, evaluation.unsettled);
    return evaluation;
}

}  // namespace jorvo::gnugo_engine
