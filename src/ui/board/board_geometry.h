#pragma once
// Where the board sits in its canvas: line spacing, margins, stone sizes and the mapping between
// board points and canvas pixels. Pure arithmetic, shared by drawing, clicks and navigation.

#include <optional>

#include "core/move.h"

namespace jorvo {

struct BoardGeometry {
    int cell_size = 36;
    int margin = 40;
    int stone_radius = 18;
    int star_radius = 2;
    int offset_x = 0;
    int offset_y = 0;

    // Canvas pixel of board point (bx, by).
    int px(int bx) const { return offset_x + margin + bx * cell_size; }
    int py(int by) const { return offset_y + margin + by * cell_size; }

    // Padding of the wooden area around the outer lines.
    int wood_pad() const;

    // The nearest intersection to a canvas pixel, or nullopt when it is off the board or the
    // pixel is farther than 0.45 cell from it.
    std::optional<Point> point_at(double x, double y) const;
};

// Integer division rounding toward minus infinity.
int floor_div(int a, int b);

// The geometry for a canvas of w × h pixels.
BoardGeometry compute_board_geometry(int w, int h);

// The bottom of the board in a canvas with geometry g: the navigation bar goes below it.
int board_bottom(const BoardGeometry& g);

// The canvas height that shows the whole board at the size a canvas `width` wide allows, with
// `below` pixels under it for the navigation bar: a taller canvas is only blank at the bottom.
int canvas_height_for_board(int width, int below);

// The side padding that lines the panels and the toolbar up with the wooden board.
int panel_side_padding(int cell_size, int window_width);

// The wooden area's rectangle.
struct WoodArea {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    int width() const { return x2 - x1; }
    int height() const { return y2 - y1; }
};
WoodArea wood_area(const BoardGeometry& g);

}  // namespace jorvo
