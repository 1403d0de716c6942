#pragma once
// Positions for the engine's tests drawn as text: one string per row from the top, 'X' black,
// 'O' white, '.' or anything else empty; rows may be shorter than 19 points.

#include <string>
#include <vector>

#include "board/position.h"

namespace jorvo::go_engine::testing {

inline int pt(int x, int y) {
    return y * kSide + x;
}

inline std::vector<Move> diagram_stones(const std::vector<std::string>& rows) {
    std::vector<Move> stones;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        for (int x = 0; x < static_cast<int>(rows[y].size()) && x < kSide; ++x) {
            const char ch = rows[y][x];
            if (ch == 'X') stones.push_back(Move{Color::Black, pt(x, y)});
            if (ch == 'O') stones.push_back(Move{Color::White, pt(x, y)});
        }
    }
    return stones;
}

inline Position diagram(const Rules& rules, const std::vector<std::string>& rows,
                        Color to_move = Color::Black) {
    auto position = Position::with_setup(rules, diagram_stones(rows), to_move);
    return position ? *position : Position(rules);
}

}  // namespace jorvo::go_engine::testing
