#pragma once
// Board geometry and point values shared by every layer, the server and the engine adapter.

#include <array>
#include <utility>

namespace jorvo {

inline constexpr int BOARD_SIZE = 19;

// Point values double as colour codes.
inline constexpr int EMPTY = 0;
inline constexpr int BLACK = 1;
inline constexpr int WHITE = 2;

// The nine hoshi as (x, y), 0-based from the top-left corner.
inline constexpr std::array<std::pair<int, int>, 9> STAR_POINTS{
    {{3, 3}, {3, 9}, {3, 15}, {9, 3}, {9, 9}, {9, 15}, {15, 3}, {15, 9}, {15, 15}}};

constexpr int other_color(int color) {
    return color == BLACK ? WHITE : BLACK;
}

}  // namespace jorvo
