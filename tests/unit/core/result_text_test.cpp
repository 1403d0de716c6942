#include "core/result_text.h"

#include <gtest/gtest.h>

namespace jorvo {
namespace {

TEST(ResultText, Margins) {
    EXPECT_EQ(margin_text(0.5), "半目");
    EXPECT_EQ(margin_text(6.5), "6目半");
    EXPECT_EQ(margin_text(2.0), "2目");
    EXPECT_EQ(margin_text(12.5), "12目半");
}

TEST(ResultText, ScoreLeadRoundedToTheKomi) {
    struct Case {
        double lead, komi;
        CountResult expected;
    };
    const Case cases[] = {
        {6.8, 7.5, {"黒", "6目半勝ち"}},  {-0.2, 7.5, {"白", "半目勝ち"}},
        {0.4, 6.0, {"引き分け", "持碁"}}, {-2.5, 6.0, {"白", "2目勝ち"}},
        {3.0, 7.5, {"黒", "2目半勝ち"}},  {4.0, 7.5, {"黒", "4目半勝ち"}},
        {0.0, 7.5, {"白", "半目勝ち"}},   {-3.5, 6.0, {"白", "4目勝ち"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(score_lead_to_result(c.lead, c.komi), c.expected) << c.lead << " " << c.komi;
    }
}

TEST(ResultText, AreaCount) {
    Grid empty{};
    EXPECT_EQ(simple_area_count(empty, 7.5, true), (CountResult{"白", "7目半勝ち（簡易計算）"}));
    EXPECT_EQ(simple_area_count(empty, 7.5, false), (CountResult{"白", "7目半勝ち"}));

    // A black wall on column 9 splits the board: Black owns columns 0-9 (190 points), White
    // owns only its stone (its region touches black too).
    Grid wall{};
    for (int y = 0; y < BOARD_SIZE; ++y) wall[y][9] = BLACK;
    wall[0][18] = WHITE;
    // Right side: 170 empty points touching both colours: neutral. Black 19 + 171, White 1.
    EXPECT_EQ(simple_area_count(wall, 6.5, false), (CountResult{"黒", "182目半勝ち"}));

    Grid even{};
    for (int y = 0; y < BOARD_SIZE; ++y) even[y][0] = BLACK;
    for (int y = 0; y < BOARD_SIZE; ++y) even[y][18] = WHITE;
    // Black 19 stones, White 19 stones + komi 0; the middle touches both colours.
    EXPECT_EQ(simple_area_count(even, 0.0, true), (CountResult{"引き分け", "持碁（簡易計算）"}));
}

TEST(ResultText, ResignationAndTimeOut) {
    EXPECT_EQ(resignation_result_text(BLACK), "黒中押し勝ち");
    EXPECT_EQ(resignation_result_text(WHITE), "白中押し勝ち");
    EXPECT_EQ(timeout_result_text(WHITE), "白時間切れ勝ち");
}

}  // namespace
}  // namespace jorvo
