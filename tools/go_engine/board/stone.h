#pragma once
// The colour of a point and the padded point numbering the board works in. Outside the board a
// point is numbered y * 19 + x from the top-left, 361 being pass; inside, a one-point wall
// surrounds the 19x19 grid (shared between the left and right edges) so that neighbours never
// need a bounds check.

#include <cstdint>

namespace jorvo::go_engine {

enum class Color : std::int8_t { Empty = 0, Black = 1, White = 2, Wall = 3 };

inline constexpr Color opponent(Color c) {
    return static_cast<Color>(static_cast<std::int8_t>(c) ^ 3);
}

// A point of the padded grid.
using Loc = int;

inline constexpr int kSide = 19;
inline constexpr int kPoints = kSide * kSide;
inline constexpr int kPassPoint = kPoints;
inline constexpr int kStride = kSide + 1;
inline constexpr int kLocCount = kStride * (kSide + 2) + 1;
// Not a point; also "no ko".
inline constexpr Loc kNullLoc = 0;
inline constexpr Loc kPassLoc = 1;

inline constexpr Loc loc_at(int x, int y) {
    return (x + 1) + (y + 1) * kStride;
}
inline constexpr int loc_x(Loc loc) {
    return loc % kStride - 1;
}
inline constexpr int loc_y(Loc loc) {
    return loc / kStride - 1;
}
// 0..360 to a grid point, 361 to kPassLoc; anything else to kNullLoc.
inline constexpr Loc loc_of_point(int point) {
    if (point == kPassPoint) return kPassLoc;
    if (point < 0 || point > kPassPoint) return kNullLoc;
    return loc_at(point % kSide, point / kSide);
}
// A grid point to 0..360, kPassLoc to 361, anything else to -1.
inline constexpr int point_of_loc(Loc loc) {
    if (loc == kPassLoc) return kPassPoint;
    if (loc == kNullLoc) return -1;
    return loc_y(loc) * kSide + loc_x(loc);
}

// Up, left, right, down: the order every walk over neighbours takes, which fixes the order in
// which liberties are found and so the order a ladder reader tries its moves.
inline constexpr int kNeighbourOffsets[4] = {-kStride, -1, 1, kStride};

}  // namespace jorvo::go_engine
