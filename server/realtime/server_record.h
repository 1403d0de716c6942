#pragma once
// The record of a game that the server decided alone, when no player will send one: a game
// won because the other player did not come back. Built from the server's own moves, players
// and the ranks it holds for them.

#include <string>

#include "storage/storage_types.h"

namespace jorvo::server::realtime {

class GameRoom;

// "黒接続切れ勝ち" / "白接続切れ勝ち": the winner's colour first, as the other results the
// server decides.
std::string disconnection_result_text(int winner);

// The finished room as a record: its players, their ranks, komi, moves and decided result.
NewGameRecord server_record(const GameRoom& room);

}  // namespace jorvo::server::realtime
