#pragma once
// Whether a record a player sends after a game is that game: its SGF parses, names the two
// players, carries the game's komi and exactly its moves, and (when the server decided the
// game) its result.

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
    std::string decided_result;  // empty when the players counted the game
};

struct RecordVerdict {
    std::optional<NewGameRecord> record;  // set when the record is the game
    std::string problem;                  // why not, otherwise
};

inline constexpr std::size_t kMaxRecordSgfBytes = 60 * 1024;

RecordVerdict check_record(const net::cloud::RecordGame& sent, const std::string& sender,
                           const FinishedGameFacts& game);

}  // namespace jorvo::server::realtime
