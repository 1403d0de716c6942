#pragma once
// Whether a record a player sends after a game is that game: its SGF parses, names the two
// players, carries the game's komi and exactly its moves, and (when the server decided the
// game) its result. A game ended by passes is counted by the server's referee: a record with
// another result is still that game, but its result is the sender's own count, not the game's.

#include <optional>
#include <string>

#include "core/move.h"
#include "net/cloud_messages.h"
#include "storage/storage_types.h"

namespace jorvo::server::realtime {

// What the server knows of a finished game.
struct FinishedGameFacts {
    std::string black;
    std::string white;
    double komi = 7.5;
    MoveHistory moves;
    std::string decided_result;   // empty while the server holds no result
    bool result_counted = false;  // the result is the referee's count of a game ended by passes
};

struct RecordVerdict {
    std::optional<NewGameRecord> record;  // set when the record is the game
    std::string problem;                  // why not, otherwise
    bool result_differs = false;          // the record's result is not the referee's count
};

inline constexpr std::size_t kMaxRecordSgfBytes = 60 * 1024;

RecordVerdict check_record(const net::cloud::RecordGame& sent, const std::string& sender,
                           const FinishedGameFacts& game);

}  // namespace jorvo::server::realtime
