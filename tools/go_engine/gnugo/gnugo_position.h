#pragma once
// Bringing a GNU Go session to a position with as few commands as possible: a move list that
// extends the session's current one only plays the new moves.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gnugo_readings.h"
#include "gnugo_session.h"
#include "position_record.h"

namespace jorvo::go_engine {

struct SyncResult {
    bool ok = false;
    int refused_move = -1;  // index of the move GNU Go refused, -1 when the session failed
};

// Plays `wanted` on the session, whose current position is `current` (updated to what the
// session holds afterwards, also after a failure).
SyncResult sync_position(GnuGoSession& session, PositionRecord& current,
                         const PositionRecord& wanted,
                         std::optional<Clock::time_point> deadline = {});

// The stones on the session's board, row-major from the top-left point.
std::optional<StoneGrid> read_stones(GnuGoSession& session, int size,
                                     std::optional<Clock::time_point> deadline = {});

}  // namespace jorvo::go_engine
