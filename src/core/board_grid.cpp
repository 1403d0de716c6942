/*
 * Finds and removes connected groups on a bare grid and packs a grid into a compact key. The
 * stones found by the search can be passed to the removal as they are. Points are given as x, y
 * while the grid is indexed row first.
 */
#include "core/board_grid.h"

#include <algorithm>

namespace jorvo {

std::vector<Point> _neighbors(int x, int y) {
    std::vector<Point> result;
    result.reserve(4);
    const Point candidates[4] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const Point& p : candidates) {
        if (on_board(p.x, p.y)) result.push_back(p);
    }
    return result;
}

GroupInfo _get_group(const Grid& board, int x, int y) {
    GroupInfo info;
    if (!on_board(x, y)) return info;
    const int color = board[y][x];
    if (color == EMPTY) return info;

    std::array<std::array<bool, BOARD_SIZE>, BOARD_SIZE> in_group{};
    std::array<std::array<bool, BOARD_SIZE>, BOARD_SIZE> is_liberty{};
    std::vector<Point> stack{{x, y}};
    // Stones are marked when pushed, not when popped, so one reached from two sides is stacked
    // once.
    in_group[y][x] = true;
    while (!stack.empty()) {
        const Point p = stack.back();
        stack.pop_back();
        info.stones.push_back(p);
        for (const Point& n : _neighbors(p.x, p.y)) {
            const int value = board[n.y][n.x];
            if (value == EMPTY) {
                if (!is_liberty[n.y][n.x]) {
                    is_liberty[n.y][n.x] = true;
                    info.liberties.push_back(n);
                }
            } else if (value == color && !in_group[n.y][n.x]) {
                in_group[n.y][n.x] = true;
                stack.push_back(n);
            }
        }
    }
    return info;
}

int _remove_group(Grid& board, const std::vector<Point>& group) {
    int removed = 0;
    for (const Point& p : group) {
        // Points off the board are skipped and not counted; a point listed twice counts twice.
        if (!on_board(p.x, p.y)) continue;
        board[p.y][p.x] = EMPTY;
        ++removed;
    }
    return removed;
}

PositionKey _board_key(const Grid& board) {
    PositionKey key{};
    for (int y = 0; y < BOARD_SIZE; ++y) {
        for (int x = 0; x < BOARD_SIZE; ++x) {
            // Row order puts x 3, y 2 at 2 * 19 + 3 = 41.
            key[y * BOARD_SIZE + x] = static_cast<std::uint8_t>(board[y][x]);
        }
    }
    return key;
}

}  // namespace jorvo
