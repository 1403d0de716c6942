// Ladder reading and pass-alive area on small positions whose answers a player can read.

#include <gtest/gtest.h>

#include "board/area.h"
#include "board/ladder.h"
#include "diagram.h"

namespace jorvo::go_engine {
namespace {

using testing::diagram;

Loc at(int x, int y) {
    return loc_at(x, y);
}

// A white stone in atari at (3,3): running to (4,3) leads into a ladder towards the top edge.
const std::vector<std::string> kAtariLadder = {
    ".......", ".......", "...X...", "..XO...", "...XX..",
};

TEST(LadderTest, AStoneInAtariIsCaughtOnAnEmptyBoard) {
    Position p = diagram(Rules::chinese(), kAtariLadder);
    Board board = p.board();
    LadderReader reader;
    EXPECT_TRUE(reader.is_captured(board, at(3, 3), true));
    EXPECT_EQ(board.position_hash(), p.board().position_hash()) << "the reading leaves no stone";

    LadderMap ladders;
    find_ladders(p.board(), Color::White, reader, ladders);
    for (int point = 0; point < kPoints; ++point)
        EXPECT_EQ(ladders.laddered[loc_of_point(point)], point == testing::pt(3, 3)) << point;
}

TEST(LadderTest, AStoneOnThePathBreaksTheLadder) {
    auto rows = kAtariLadder;
    rows[2][6] = 'O';  // (6,2): the white stones reaching (5,2) connect to it
    Position p = diagram(Rules::chinese(), rows);
    Board board = p.board();
    LadderReader reader;
    EXPECT_FALSE(reader.is_captured(board, at(3, 3), true));
    LadderMap ladders;
    find_ladders(p.board(), Color::White, reader, ladders);
    EXPECT_FALSE(ladders.laddered[at(3, 3)]);
}

// The white stone has two liberties. Black (3,4) starts the ladder towards the top edge; black
// (4,3) would start one towards the left edge, which the white stone at (1,5) breaks.
const std::vector<std::string> kTwoLibertyLadder = {
    ".......", ".......", "...X...", "..XO...", "....X..", ".O.....",
};

TEST(LadderTest, OnlyTheAtariThatWorksIsAWorkingMove) {
    Position p = diagram(Rules::chinese(), kTwoLibertyLadder);
    Board board = p.board();
    LadderReader reader;
    std::vector<Loc> working;
    ASSERT_TRUE(reader.is_captured_attacker_first(board, at(3, 3), working));
    EXPECT_EQ(working, std::vector<Loc>{at(3, 4)});

    LadderMap ladders;
    find_ladders(p.board(), Color::White, reader, ladders);
    EXPECT_TRUE(ladders.laddered[at(3, 3)]);
    EXPECT_TRUE(ladders.working_moves[at(3, 4)]);
    EXPECT_FALSE(ladders.working_moves[at(4, 3)]);
    // Working moves are only asked for against white here.
    find_ladders(p.board(), Color::Black, reader, ladders);
    EXPECT_TRUE(ladders.laddered[at(3, 3)]);
    EXPECT_FALSE(ladders.working_moves[at(3, 4)]);
}

Color owner(const AreaMap& area, int x, int y) {
    return area[loc_at(x, y)];
}

TEST(AreaTest, ATwoEyedGroupIsPassAliveWithItsEyesAndTheStoneInsideOne) {
    Position p = diagram(Rules::chinese(), {
                                               ".XO.XO",
                                               "XXXXXO",
                                               "OOOOOO",
                                           });
    AreaMap area;
    calculate_area(p.board(), AreaOptions{}, area);
    EXPECT_EQ(owner(area, 0, 0), Color::Black);
    EXPECT_EQ(owner(area, 2, 0), Color::Black) << "a dead white stone in black's eye";
    EXPECT_EQ(owner(area, 3, 0), Color::Black);
    EXPECT_EQ(owner(area, 1, 1), Color::Black);
    EXPECT_EQ(owner(area, 5, 0), Color::Empty) << "white has no eyes";
    EXPECT_EQ(owner(area, 10, 10), Color::Empty);

    // As the area features count it: white's stones and the empty rest it surrounds too.
    calculate_area(p.board(), AreaOptions{true, true, true, false}, area);
    EXPECT_EQ(owner(area, 2, 0), Color::Black);
    EXPECT_EQ(owner(area, 5, 0), Color::White);
    EXPECT_EQ(owner(area, 10, 10), Color::White);
    int black = 0;
    for (Color c : area) black += c == Color::Black;
    EXPECT_EQ(black, 10);
}

TEST(AreaTest, GroupsWithoutEyesFacingEachOtherLeaveTheSharedPointsNeutral) {
    // Black and white walls with an empty column between them; neither is pass-alive.
    std::vector<std::string> rows(kSide, std::string(kSide, '.'));
    for (auto& row : rows) {
        row[8] = 'X';
        row[10] = 'O';
    }
    Position p = diagram(Rules::chinese(), rows);
    AreaMap area;
    calculate_area(p.board(), AreaOptions{}, area);
    for (Color c : area) ASSERT_EQ(c, Color::Empty);

    calculate_area(p.board(), AreaOptions{true, true, true, false}, area);
    EXPECT_EQ(owner(area, 0, 5), Color::Black);
    EXPECT_EQ(owner(area, 8, 5), Color::Black);
    EXPECT_EQ(owner(area, 9, 5), Color::Empty);
    EXPECT_EQ(owner(area, 10, 5), Color::White);
    EXPECT_EQ(owner(area, 18, 5), Color::White);

    // Both areas touch the neutral column, so neither lives independently.
    int regions = 0;
    calculate_independent_life_area(p.board(), false, false, false, area, regions);
    EXPECT_EQ(regions, 0);
    for (Color c : area) ASSERT_EQ(c, Color::Empty);
    calculate_independent_life_area(p.board(), false, true, false, area, regions);
    EXPECT_EQ(owner(area, 8, 5), Color::Black) << "stones kept";
    EXPECT_EQ(owner(area, 0, 5), Color::Empty) << "territory not kept";
}

TEST(AreaTest, IndependentLifeCountsEachSidesLivingRegion) {
    Position p = diagram(Rules::chinese(), {
                                               ".X.XO",
                                               "XXXXO",
                                               "OOOOO",
                                           });
    AreaMap area;
    int regions = 0;
    calculate_independent_life_area(p.board(), false, false, false, area, regions);
    // Black's corner and white's everything else, neither touching a neutral point: one region
    // each.
    EXPECT_EQ(regions, 0);
    EXPECT_EQ(owner(area, 0, 0), Color::Black);
    EXPECT_EQ(owner(area, 10, 10), Color::White);
}

}  // namespace
}  // namespace jorvo::go_engine
