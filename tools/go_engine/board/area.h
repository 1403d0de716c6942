#pragma once
// Who owns each point of a board, the way KataGo counts it: Benson's pass-alive groups and the
// regions they make safe, optionally widened by every empty region only one colour borders and by
// the stones themselves. The result is indexed by padded point (see stone.h).

#include <array>

#include "board.h"

namespace jorvo::go_engine {

using AreaMap = std::array<Color, kLocCount>;

struct AreaOptions {
    // Stones that are not pass-alive still count for their colour (unless they sit in the
    // other colour's pass-alive territory).
    bool non_pass_alive_stones = false;
    // Empty regions bordered by one colour only, all of whose bordering groups are pass-alive.
    bool safe_big_territories = false;
    // Empty regions bordered by one colour only, whatever their borders' status.
    bool unsafe_big_territories = false;
    // Whether filling one's own last liberty could be legal; pass-alive status depends on it.
    bool multi_stone_suicide_legal = false;
};

void calculate_area(const Board& board, const AreaOptions& options, AreaMap& result);

// The area counted for a group tax: the basic area (all three widenings above) without the
// regions in seki (those touching a neutral point or holding an owner's stone in atari).
// keep_territories keeps the empty points of such regions, keep_stones keeps their stones.
// white_minus_black_regions counts the independent living regions, for a tax of two points each.
void calculate_independent_life_area(const Board& board, bool keep_territories, bool keep_stones,
                                     bool multi_stone_suicide_legal, AreaMap& result,
                                     int& white_minus_black_regions);

}  // namespace jorvo::go_engine
