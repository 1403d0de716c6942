#pragma once
// A position as a move list, and bringing a GNU Go session to it with as few commands as
// possible: a list that extends the session's current one only plays the new moves.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gnugo_readings.h"
#include "gnugo_session.h"

namespace jorvo::go_engine {

struct PositionRecord {
    int size = 19;
    double komi = 7.5;
    // ('B' or 'W', vertex or "pass"); stones set up before the game come first, as moves.
    std::vector<std::pair<char, std::string>> moves;
    friend bool operator==(const PositionRecord&, const PositionRecord&) = default;
};

// The side to move: the other colour than the last move's, Black on an empty list.
char side_to_move(const PositionRecord& position, char initial_player = 'B');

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

// A number in the shortest form that reads back the same ("7.5", "-150").
std::string format_number(double value);

}  // namespace jorvo::go_engine
