/*
 * Moves a GNU Go session from the position it holds to a wanted one with as few commands as the
 * shared opening moves allow, and reads stones back from its board. The caller's record is updated
 * along with the accepted commands.
 */
#include "gnugo_position.h"

#include <string>

namespace jorvo::go_engine {

SyncResult sync_position(GnuGoSession& session, PositionRecord& current,
                         const PositionRecord& wanted, std::optional<Clock::time_point> deadline) {
    SyncResult result;
    // With 3 moves held and 5 wanted that begin with the same 3, two plays suffice. A longer or
    // differing game is rebuilt from an empty board; nothing is undone.
    bool extends = current.size == wanted.size && current.moves.size() <= wanted.moves.size();
    for (std::size_t i = 0; extends && i < current.moves.size(); ++i) {
        extends = current.moves[i] == wanted.moves[i];
    }
    if (!extends) {
        if (!session.command("boardsize " + std::to_string(wanted.size), deadline).ok() ||
            !session.command("clear_board", deadline).ok()) {
            return result;
        }
        current = PositionRecord{wanted.size, current.komi, {}};
    }
    // After a rebuild komi is sent even if the recorded value matches.
    if (current.komi != wanted.komi || !extends) {
        if (!session.command("komi " + format_number(wanted.komi), deadline).ok()) return result;
        current.komi = wanted.komi;
    }
    for (std::size_t i = current.moves.size(); i < wanted.moves.size(); ++i) {
        const auto& [color, vertex] = wanted.moves[i];
        auto reply = session.command(std::string("play ") + color + " " + vertex, deadline);
        if (!reply.ok()) {
            // Only a refusal names the move; a timeout or dead process leaves refused_move alone.
            if (reply.status == GtpReply::Status::Refused) {
                result.refused_move = static_cast<int>(i);
            }
            return result;
        }
        // Recorded move by move, so a later failure still leaves the accepted part known.
        current.moves.push_back(wanted.moves[i]);
    }
    result.ok = true;
    return result;
}

std::optional<StoneGrid> read_stones(GnuGoSession& session, int size,
                                     std::optional<Clock::time_point> deadline) {
    StoneGrid stones(static_cast<std::size_t>(size * size), 0);
    for (int color = 1; color <= 2; ++color) {
        auto reply =
            session.command(color == 1 ? "list_stones black" : "list_stones white", deadline);
        if (!reply.ok()) return std::nullopt;
        for (const auto& vertex : split_tokens(reply.text)) {
            int index = vertex_index(vertex, size);
            if (index >= 0) stones[static_cast<std::size_t>(index)] = color;
        }
    }
    return stones;
}

}  // namespace jorvo::go_engine
