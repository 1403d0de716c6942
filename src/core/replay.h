#pragma once
// Rebuilding a position from a record: every replay (navigation, review, spectating, loading
// a record) goes through here so that it obeys exactly the rules of live play.

#include <cstddef>
#include <limits>

#include "core/go_game.h"

namespace jorvo {

enum class ResignationInReplay { Skip, Stop };

// A new game fed the first `count` records, each with its own player. Moves the rules refuse
// (a damaged or foreign record) are left off the board and out of the rebuilt history.
GoGame replay_moves(const MoveHistory& records,
                    std::size_t count = std::numeric_limits<std::size_t>::max(),
                    ResignationInReplay resignation = ResignationInReplay::Skip);
// The same on a board that starts with the setup stones (those the board refuses are left off).
GoGame replay_moves(const SetupStones& setup, const MoveHistory& records,
                    std::size_t count = std::numeric_limits<std::size_t>::max(),
                    ResignationInReplay resignation = ResignationInReplay::Skip);

}  // namespace jorvo
