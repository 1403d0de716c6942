/*
 * Rebuilds a game by feeding setup stones and then recorded moves through GoGame's own methods;
 * the overload without a setup passes an empty one, so a single loop does the work.
 */
#include "core/replay.h"

#include <algorithm>

namespace jorvo {

GoGame replay_moves(const MoveHistory& records, std::size_t count,
                    ResignationInReplay resignation) {
    return replay_moves(SetupStones{}, records, count, resignation);
}

GoGame replay_moves(const SetupStones& setup, const MoveHistory& records, std::size_t count,
                    ResignationInReplay resignation) {
    GoGame game;
    for (const SetupStone& stone : setup) game.place_setup_stone(stone.x, stone.y, stone.color);
    const std::size_t end = std::min(count, records.size());
    for (std::size_t i = 0; i < end; ++i) {
        const MoveRecord& record = records[i];
        if (record.action == MoveAction::Resign) {
            // A skipped resignation still uses up one of the `count` records.
            if (resignation == ResignationInReplay::Stop) break;
            continue;
        }
        // Taken from the record each time, since the players in a record need not alternate.
        game.current_player = record.player;
        if (record.action == MoveAction::Move) {
            game.place_stone(record.x, record.y);
        } else {
            game.pass_turn();
        }
    }
    return game;
}

}  // namespace jorvo
