#include "symmetry.h"

#include <utility>

#include "net_io.h"

namespace jorvo::go_engine {

int symmetric_point(int symmetry, int point) {
    const int y = point / kBoardSize;
    const int x = point % kBoardSize;
    const bool transpose = (symmetry & 4) != 0;
    const bool flip_x = (symmetry & 2) != 0;
    const bool flip_y = (symmetry & 1) != 0;
    int new_y = flip_y ? kBoardSize - 1 - y : y;
    int new_x = flip_x ? kBoardSize - 1 - x : x;
    // KataGo mirrors after transposing, so a transposed symmetry's mirrors swap axes.
    if (transpose) {
        new_y = flip_x ? kBoardSize - 1 - x : x;
        new_x = flip_y ? kBoardSize - 1 - y : y;
    }
    return new_y * kBoardSize + new_x;
}

}  // namespace jorvo::go_engine
