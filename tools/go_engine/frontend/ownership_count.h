#pragma once
// Counting a finished game the way the network sees it: a group whose points the search gives
// to the other side is dead and taken off, then the board is counted by area (each side's
// stones and the empty regions only its stones touch), komi and the rules' compensation
// included. Score and ownership so come from one reading of the board, and a position after two
// passes gets the count itself rather than an estimate. An empty region both colours touch (a
// game counted before it ended) gives each point to the side the search clearly gives it to.

#include <array>
#include <vector>

#include "board/position.h"

namespace jorvo::go_engine {

struct OwnershipCount {
    double lead_black = 0;
    // 1 Black's, -1 White's, 0 neither; row-major from the top-left point.
    std::array<double, kPoints> ownership{};
    std::vector<bool> dead = std::vector<bool>(kPoints, false);
};

// `ownership_black`: the search's ownership, Black positive.
OwnershipCount count_from_ownership(const Position& position,
                                    const std::array<float, kPoints>& ownership_black);

}  // namespace jorvo::go_engine
