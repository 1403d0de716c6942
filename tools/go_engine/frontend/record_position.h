#pragma once
// A move list as the front ends keep it (set-up stones first, then the moves, as GTP vertices)
// replayed into the search's position.

#include <optional>

#include "board/position.h"
#include "position_record.h"

namespace jorvo::go_engine {

struct ReplayedPosition {
    std::optional<Position> position;
    int refused_move = -1;  // index in record.moves of the move the rules refused
};

// The first `setup_stones` entries of record.moves are set-up stones; the side to move is
// `to_move` ('B' or 'W'). Komi is the record's.
ReplayedPosition replay_record(const PositionRecord& record, int setup_stones, const Rules& rules,
                               char to_move);

Color color_of(char player);

}  // namespace jorvo::go_engine
