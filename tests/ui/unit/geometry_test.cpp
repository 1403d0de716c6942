#include <gtest/gtest.h>

#include "ui/board/board_geometry.h"

namespace jorvo {
namespace {

TEST(BoardGeometryTest, SizesFollowTheCanvas) {
    struct Case {
        int w, h;
        int cell, margin, ox, oy, stone, star;
    };
    const Case cases[] = {
        {760, 760, 38, 38, 0, -19, 19, 3},
        {1200, 700, 35, 35, 250, -17, 17, 2},
        // Below the minimum cell the board no longer fits: the margin goes negative.
        {200, 200, 12, -8, 0, 4, 6, 2},
    };
    for (const Case& c : cases) {
        const BoardGeometry g = compute_board_geometry(c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(g.cell_size, c.cell);
        EXPECT_EQ(g.margin, c.margin);
        EXPECT_EQ(g.offset_x, c.ox);
        EXPECT_EQ(g.offset_y, c.oy);
        EXPECT_EQ(g.stone_radius, c.stone);
        EXPECT_EQ(g.star_radius, c.star);
    }
}

TEST(BoardGeometryTest, PointsMapToPixelsAndBack) {
    const BoardGeometry g = compute_board_geometry(760, 760);
    EXPECT_EQ(g.px(0), 38);
    EXPECT_EQ(g.py(0), 19);
    EXPECT_EQ(g.px(18), 38 + 18 * 38);
    EXPECT_EQ(g.point_at(g.px(3), g.py(15)), (Point{3, 15}));
    // Within 0.45 of a cell of an intersection, in any direction, the click counts.
    EXPECT_EQ(g.point_at(g.px(9) + 0.44 * 38, g.py(9)), (Point{9, 9}));
    EXPECT_EQ(g.point_at(g.px(9) - 12, g.py(9) + 12), (Point{9, 9}));
    // 0.46 of a cell away from every intersection: nothing.
    EXPECT_EQ(g.point_at(g.px(9) + 0.46 * 38, g.py(9)), std::nullopt);
    EXPECT_EQ(g.point_at(g.px(9) + 13.5, g.py(9) + 13.5), std::nullopt);
    // Outside the grid.
    EXPECT_EQ(g.point_at(g.px(0) - 19, g.py(0)), std::nullopt);
    EXPECT_EQ(g.point_at(g.px(18) + 20, g.py(18)), std::nullopt);
}

TEST(BoardGeometryTest, WoodAreaAndPanelAlignment) {
    const BoardGeometry g = compute_board_geometry(760, 760);
    const WoodArea area = wood_area(g);
    // pad = 38 div 2 + 4 = 23 around the 684 px grid.
    EXPECT_EQ(area.x1, 38 - 23);
    EXPECT_EQ(area.y1, 19 - 23);
    EXPECT_EQ(area.width(), 684 + 46);
    EXPECT_EQ(area.height(), 684 + 46);
    // The panels line up with the wood: (window − board width) div 2, at least 6.
    EXPECT_EQ(panel_side_padding(38, 760), (760 - 730) / 2);
    EXPECT_EQ(panel_side_padding(38, 700), 6);
    EXPECT_EQ(panel_side_padding(35, 1200), (1200 - (630 + 2 * 21)) / 2);
}

TEST(BoardGeometryTest, FloorDivisionRoundsDown) {
    EXPECT_EQ(floor_div(-16, 2), -8);
    EXPECT_EQ(floor_div(-17, 2), -9);
    EXPECT_EQ(floor_div(17, 2), 8);
}

}  // namespace
}  // namespace jorvo
