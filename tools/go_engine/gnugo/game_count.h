#pragma once
// Counting the position on a GNU Go session: which stones are dead, then the adapter's own
// count of the board (board_count.h).
//
// Dead stones come from GNU Go's dragon_status, its life-and-death reading of the position as it
// stands; estimate_score rests on the same reading, so once the position is estimated the count
// costs almost nothing more. GNU Go's final_status_list would settle the position by playing it
// out first: measured here, from under a second to over a minute on finished games, and one to
// eight minutes on a board with a stone for each side. The two give the same count for 52 of the
// 57 games of the shared records that two passes ended; where they differ, neither is plainly
// right. A dragon GNU Go finds critical (either side moving first decides it) counts as alive:
// both players left it so.

#include <optional>
#include <vector>

#include "board_count.h"
#include "gnugo_position.h"
#include "gnugo_session.h"

namespace jorvo::go_engine {

struct GameCount {
    StoneGrid stones;
    std::vector<bool> dead;
    BoardCount count;
};

// The session must hold `position`. Nullopt when the session failed.
std::optional<GameCount> count_game(GnuGoSession& session, const PositionRecord& position,
                                    std::optional<Clock::time_point> deadline = {},
                                    const std::optional<StoneGrid>& known_stones = std::nullopt);

}  // namespace jorvo::go_engine
