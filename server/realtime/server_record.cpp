/*
 * Builds what the storage keeps of a game from its room, with the SGF header filled from the
 * record's own fields so that the two agree on names, ranks, komi and result.
 */
#include "realtime/server_record.h"

#include <ctime>

#include "core/constants.h"
#include "core/result_text.h"
#include "core/sgf.h"
#include "realtime/game_room.h"

namespace jorvo::server::realtime {

// Any `winner` other than BLACK counts as White, so callers must pass a real colour.
std::string disconnection_result_text(int winner) {
    return std::string(winner == BLACK ? WINNER_BLACK : WINNER_WHITE) + "接続切れ勝ち";
}

NewGameRecord server_record(const GameRoom& room) {
    NewGameRecord record;
    record.black_name = room.black().handle;
    record.white_name = room.white().handle;
    record.black_rank = room.standing(BLACK).rank;
    record.white_rank = room.standing(WHITE).rank;
    record.result = room.decided_result();
    record.komi = room.settings().komi;
    SgfGameInfo info;
    info.black_name = record.black_name;
    info.white_name = record.white_name;
    info.black_rank = record.black_rank;
    info.white_rank = record.white_rank;
    info.komi = record.komi;
    info.result = record.result;
    record.sgf = build_sgf(room.game().move_history, info);
    // Seconds at the moment the record is built, not a time taken from the game.
    record.recorded_at = static_cast<std::int64_t>(std::time(nullptr));
    record.kind = room.kind;
    return record;
}

}  // namespace jorvo::server::realtime
