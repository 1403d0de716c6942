/*
 * Collects from a GNU Go session what the board count needs, namely stones, dead groups and, for
 * territory scoring, captures, and hands it to count_board. The queries leave the position as it
 * is.
 */
#include "game_count.h"

#include <cstdlib>

namespace jorvo::go_engine {

namespace {

std::optional<int> captures(GnuGoSession& session, const char* color,
                            std::optional<Clock::time_point> deadline) {
    auto reply = session.command(std::string("captures ") + color, deadline);
    if (!reply.ok()) return std::nullopt;
    return std::atoi(reply.text.c_str());
}

}  // namespace

// One failed command gives up the whole count, so a caller never gets a partial result.
std::optional<GameCount> count_game(GnuGoSession& session, const PositionRecord& position,
                                    std::optional<Clock::time_point> deadline,
                                    const std::optional<StoneGrid>& known_stones) {
    const int size = position.size;
    GameCount game;
    // A grid the caller already has saves the two list_stones queries.
    if (known_stones) {
        game.stones = *known_stones;
    } else {
        auto stones = read_stones(session, size, deadline);
        if (!stones) return std::nullopt;
        game.stones = std::move(*stones);
    }
    auto status = session.command("dragon_status", deadline);
    if (!status.ok()) return std::nullopt;
    game.dead.assign(game.stones.size(), false);
    // Dragons are named by one vertex, so dragon_stones is asked for the full group before its
    // points are marked dead.
    for (const auto& dragon : parse_dead_dragons(status.text)) {
        auto members = session.command("dragon_stones " + dragon, deadline);
        if (!members.ok()) return std::nullopt;
        for (const auto& vertex : split_tokens(members.text)) {
            const int index = vertex_index(vertex, size);
            if (index >= 0) game.dead[static_cast<std::size_t>(index)] = true;
        }
    }
    BoardCountInput input{size, game.stones, game.dead, position.komi,
                          session.rules().territory_scoring};
    // Area scoring takes no account of prisoners, so the two captures queries are skipped there.
    if (input.territory_scoring) {
        auto by_black = captures(session, "black", deadline);
        auto by_white = captures(session, "white", deadline);
        if (!by_black || !by_white) return std::nullopt;
        input.captured_by_black = *by_black;
        input.captured_by_white = *by_white;
    }
    game.count = count_board(input);
    return game;
}

}  // namespace jorvo::go_engine
