/*
 * Turns a canvas size into line spacing, margins and offsets, and maps pixels back to board
 * points. compute_board_geometry produces the values; the other functions derive the clickable
 * points, the wooden area and the surrounding layout from them.
 */
#include "ui/board/board_geometry.h"

#include <algorithm>
#include <cmath>

#include "core/constants.h"

namespace jorvo {

int floor_div(int a, int b) {
    int q = a / b;
    // C++ division drops the fraction toward zero, so a negative quotient with a remainder is
    // lowered by one: -17 / 2 gives -8, here -9.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int BoardGeometry::wood_pad() const {
    return floor_div(cell_size, 2) + 4;
}

std::optional<Point> BoardGeometry::point_at(double x, double y) const {
    const double fx = (x - offset_x - margin) / cell_size;
    const double fy = (y - offset_y - margin) / cell_size;
    const int bx = static_cast<int>(std::lround(fx));
    const int by = static_cast<int>(std::lround(fy));
    if (bx < 0 || bx >= BOARD_SIZE || by < 0 || by >= BOARD_SIZE) return std::nullopt;
    const double dx = x - px(bx);
    const double dy = y - py(by);
    // Rounding alone would accept the corners between points. With a 40 pixel cell the limit is
    // 18, so a click 16 off both ways, about 22.6 away, is refused.
    if (std::hypot(dx, dy) > 0.45 * cell_size) return std::nullopt;
    return Point{bx, by};
}

BoardGeometry compute_board_geometry(int w, int h) {
    BoardGeometry g;
    const int usable = std::min(w, h);
    // For 800 × 700 and 19 lines: cell 35, span 630, margin 35, offset_x 50, offset_y -17. On a
    // tiny canvas the minimum of 12 can make the margin negative.
    g.cell_size = std::max(12, floor_div(usable, BOARD_SIZE + 1));
    const int span = g.cell_size * (BOARD_SIZE - 1);
    g.margin = floor_div(usable - span, 2);
    g.offset_x = floor_div(w - (2 * g.margin + span), 2);
    // Higher than centred by half a margin, leaving room below for the navigation bar.
    g.offset_y = -floor_div(g.margin, 2);
    g.stone_radius = std::max(6, static_cast<int>(g.cell_size * 0.5));
    g.star_radius = std::max(2, static_cast<int>(g.cell_size * 0.08));
    return g;
}

int board_bottom(const BoardGeometry& g) {
    return g.offset_y + g.margin + (BOARD_SIZE - 1) * g.cell_size + floor_div(g.margin, 2);
}

int canvas_height_for_board(int width, int below) {
    // Lower than its width, the canvas would shrink the board.
    return std::max(width, board_bottom(compute_board_geometry(width, width)) + below);
}

int panel_side_padding(int cell_size, int window_width) {
    // Must match wood_pad, or the panels would no longer line up with the wood.
    const int pad = floor_div(cell_size, 2) + 4;
    const int board_width = (BOARD_SIZE - 1) * cell_size + 2 * pad;
    return std::max(6, floor_div(window_width - board_width, 2));
}

WoodArea wood_area(const BoardGeometry& g) {
    const int pad = g.wood_pad();
    const int span = (BOARD_SIZE - 1) * g.cell_size;
    return {g.offset_x + g.margin - pad, g.offset_y + g.margin - pad,
            g.offset_x + g.margin + span + pad, g.offset_y + g.margin + span + pad};
}

}  // namespace jorvo
