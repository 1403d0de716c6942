#pragma once
// Ladder reading as KataGo's input features use it: is a group in atari that cannot escape a
// chain of ataris, or a group with two liberties that such a chain can catch, and which
// attacking moves start it. The reading plays and takes back moves on the board it is given.

#include <array>
#include <vector>

#include "board.h"

namespace jorvo::go_engine {

class LadderReader {
  public:
    // The group at loc (one or two liberties) is captured in a ladder when the defender moves
    // first (defender_first, one liberty) or the attacker does (two liberties). Kos are assumed
    // to go the defender's way; a reading too long to finish counts as an escape.
    bool is_captured(Board& board, Loc loc, bool defender_first);
    // For a group with two liberties: the attacking moves (its liberties) after which it is
    // captured in a ladder; true when there is one.
    bool is_captured_attacker_first(Board& board, Loc loc, std::vector<Loc>& working_moves);

  private:
    std::vector<Loc> moves_;  // the move lists of every level of the reading
};

struct LadderMap {
    // Stones of groups with one or two liberties that a ladder catches, by padded point.
    std::array<bool, kLocCount> laddered{};
    // Moves that start a working ladder against a two-liberty group of the colour asked for.
    std::array<bool, kLocCount> working_moves{};
};

// Reads every group of one or two liberties on the board (on a copy; the board is unchanged).
// working_moves_against is the colour whose two-liberty groups' working moves are wanted (Empty
// for none).
void find_ladders(const Board& board, Color working_moves_against, LadderReader& reader,
                  LadderMap& result);

}  // namespace jorvo::go_engine
