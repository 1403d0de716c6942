#pragma once
// Setup stones (AB/AW) of a record. The game reader skips them on purpose; the oracle needs
// them to replay handicap games on both sides alike.

#include <string_view>
#include <vector>

#include "core/move.h"

namespace jorvo::testing {

struct SetupStone {
    int color;
    Point point;
};

struct SetupScan {
    std::vector<SetupStone> stones;
    bool after_first_move = false;  // setup appears once moves have begun
};

SetupScan scan_setup_stones(std::string_view sgf);

}  // namespace jorvo::testing
