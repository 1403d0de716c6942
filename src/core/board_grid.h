#pragma once
// A bare 19x19 position addressed as grid[y][x], and the helpers that work on it without a game.

#include <array>
#include <cstdint>
#include <vector>

#include "core/constants.h"
#include "core/move.h"

namespace jorvo {

using Grid = std::array<std::array<int, BOARD_SIZE>, BOARD_SIZE>;

// An immutable snapshot of all 361 point values in row order; only stones take part.
using PositionKey = std::array<std::uint8_t, BOARD_SIZE * BOARD_SIZE>;

struct GroupInfo {
    std::vector<Point> stones;     // in discovery order, no duplicates
    std::vector<Point> liberties;  // empty points next to any stone, no duplicates
};

constexpr bool on_board(int x, int y) {
    return x >= 0 && x < BOARD_SIZE && y >= 0 && y < BOARD_SIZE;
}

// Orthogonal neighbours on the board, in the order left, right, above, below.
std::vector<Point> _neighbors(int x, int y);

// The stones connected to (x, y) and their liberties; both empty for an empty point.
GroupInfo _get_group(const Grid& board, int x, int y);

// Empties every point of the group; returns how many points were removed.
int _remove_group(Grid& board, const std::vector<Point>& group);

PositionKey _board_key(const Grid& board);

}  // namespace jorvo
