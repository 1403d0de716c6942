// Counting a finished game from the search's ownership: dead groups come off, regions touched by
// one colour only count for it, komi and the rules' compensation apply.

#include "ownership_count.h"

#include <gtest/gtest.h>

#include "diagram.h"

namespace jorvo::go_engine {
namespace {

using testing::diagram;
using testing::pt;

// Ownership as a search would give it, Black positive: every point left of column `split` is
// Black's, the rest White's.
std::array<float, kPoints> split_ownership(int split) {
    std::array<float, kPoints> own{};
    for (int p = 0; p < kPoints; ++p)
        own[static_cast<std::size_t>(p)] = p % kSide < split ? 1.f : -1.f;
    return own;
}

// Black walls off columns 0-8 with a stone column at x=9, White holds x=10 up; a white stone
// lies deep in Black's side and a black one in White's.
std::vector<std::string> two_walls() {
    std::vector<std::string> rows;
    for (int y = 0; y < kSide; ++y) {
        std::string row(kSide, '.');
        row[9] = 'X';
        row[10] = 'O';
        if (y == 3) row[2] = 'O';
        if (y == 15) row[16] = 'X';
        rows.push_back(row);
    }
    return rows;
}

TEST(OwnershipCount, StonesInTheOtherSidesAreaAreDeadAndTheBoardIsCountedByArea) {
    Rules rules = Rules::chinese();
    rules.komi = 7.5f;
    const Position position = diagram(rules, two_walls());
    const OwnershipCount count = count_from_ownership(position, split_ownership(10));
    EXPECT_TRUE(count.dead[static_cast<std::size_t>(pt(2, 3))]);
    EXPECT_TRUE(count.dead[static_cast<std::size_t>(pt(16, 15))]);
    EXPECT_FALSE(count.dead[static_cast<std::size_t>(pt(9, 0))]);
    EXPECT_FALSE(count.dead[static_cast<std::size_t>(pt(10, 0))]);
    // Black: columns 0-9 (190 points), White: columns 10-18 (171 points).
    EXPECT_DOUBLE_EQ(count.lead_black, 190 - 171 - 7.5);
    EXPECT_EQ(count.ownership[static_cast<std::size_t>(pt(2, 3))], 1);
    EXPECT_EQ(count.ownership[static_cast<std::size_t>(pt(16, 15))], -1);
}

TEST(OwnershipCount, ARegionBothColoursTouchIsNobodysAndLiveStonesKeepTheirPoints) {
    // A column of each colour with an empty column between them: a dame column that the search
    // gives to nobody; every stone is its own side's.
    std::vector<std::string> rows;
    for (int y = 0; y < kSide; ++y) {
        std::string row(kSide, '.');
        row[8] = 'X';
        row[10] = 'O';
        rows.push_back(row);
    }
    Rules rules = Rules::chinese();
    rules.komi = 0;
    const Position position = diagram(rules, rows);
    std::array<float, kPoints> own = split_ownership(9);
    for (int y = 0; y < kSide; ++y) own[static_cast<std::size_t>(pt(9, y))] = 0.05f;
    const OwnershipCount count = count_from_ownership(position, own);
    for (int y = 0; y < kSide; ++y)
        EXPECT_EQ(count.ownership[static_cast<std::size_t>(pt(9, y))], 0);
    EXPECT_DOUBLE_EQ(count.lead_black, 9 * 19 - 9 * 19);
}

}  // namespace
}  // namespace jorvo::go_engine
