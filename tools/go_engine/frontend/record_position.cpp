/*
 * Replays a move list in two stages: the set-up entries go down together, then the rest are played
 * in turn under the rules.
 */
#include "record_position.h"

#include "analysis_response.h"

namespace jorvo::go_engine {

Color color_of(char player) {
    return player == 'W' ? Color::White : Color::Black;
}

ReplayedPosition replay_record(const PositionRecord& record, int setup_stones, const Rules& rules,
                               char to_move) {
    ReplayedPosition replayed;
    std::vector<Move> setup;
    const auto count = static_cast<std::size_t>(std::max(0, setup_stones));
    for (std::size_t i = 0; i < count && i < record.moves.size(); ++i) {
        const int point = point_of_vertex(record.moves[i].second);
        if (point < 0 || point == kPassIndex) continue;
        setup.push_back({color_of(record.moves[i].first), point});
    }
    Rules with_komi = rules;
    with_komi.komi = static_cast<float>(record.komi);
    // The colour of the first real move starts the game; with set-up stones alone, the requested
    // side does.
    const Color first =
        count < record.moves.size() ? color_of(record.moves[count].first) : color_of(to_move);
    auto position = Position::with_setup(with_komi, setup, first);
    if (!position) {
        replayed.refused_move = 0;
        return replayed;
    }
    for (std::size_t i = count; i < record.moves.size(); ++i) {
        const int point = point_of_vertex(record.moves[i].second);
        if (point < 0 || !position->play(color_of(record.moves[i].first), point)) {
            // The index counts from the start of the record, set-up included, so callers subtract
            // setup_stones to number the move for a client.
            replayed.refused_move = static_cast<int>(i);
            return replayed;
        }
    }
    // The requested side may differ from the one the moves lead to, as when Black is to play twice
    // running.
    if (position->to_move() != color_of(to_move)) position->set_to_move(color_of(to_move));
    replayed.position = std::move(position);
    return replayed;
}

}  // namespace jorvo::go_engine
