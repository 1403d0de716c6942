#include "core/go_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/replay.h"

namespace jorvo {
namespace {

// Sets up a position from rows of 'X' (black), 'O' (white) and '.', anchored at the top-left
// corner, by playing the stones as setup moves.
GoGame game_from_diagram(const std::vector<std::string>& rows, int to_move = BLACK) {
    GoGame game;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
            if (rows[y][x] == 'X') game.place_setup_stone(x, y, BLACK);
            if (rows[y][x] == 'O') game.place_setup_stone(x, y, WHITE);
        }
    }
    game.current_player = to_move;
    return game;
}

std::vector<Point> sorted(std::vector<Point> points) {
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return points;
}

std::vector<Point> captured_of(const GoGame::PlaceResult& result) {
    return {result.captured.begin(), result.captured.end()};
}

// Everything a refused move must leave untouched.
struct Snapshot {
    Grid board;
    int current_player, captured_black, captured_white, consecutive_passes;
    std::size_t history_size;
    std::optional<PositionKey> prev_key;

    explicit Snapshot(const GoGame& g)
        : board(g.board()),
          current_player(g.current_player),
          captured_black(g.captured_black),
          captured_white(g.captured_white),
          consecutive_passes(g.consecutive_passes),
          history_size(g.move_history.size()),
          prev_key(g.prev_board_key()) {}
    bool operator==(const Snapshot&) const = default;
};

TEST(GoGameRefusals, RefusedMovesChangeNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> diagram;
        int x, y;
    };
    const std::vector<Case> cases = {
        {"off the left edge", {"X"}, -1, 0},
        {"off the bottom", {"X"}, 0, 19},
        {"off the right edge", {"X"}, 19, 3},
        {"occupied", {"XO"}, 1, 0},
        {"single-stone suicide among groups with other liberties",
         {".O...", "O.O..", ".O..."},
         1,
         1},
        {"suicide in the corner", {".O", "O."}, 0, 0},
        {"multi-stone suicide: own group's last liberty", {"XXO", ".XO", "OO."}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoGame game = game_from_diagram(c.diagram);
        const Snapshot before(game);
        const auto result = game.place_stone(c.x, c.y);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.captured.empty());
        EXPECT_EQ(Snapshot(game), before);
    }
}

TEST(GoGameCaptures, FillingTheLastLibertyCapturesInsteadOfSuicide) {
    // Every neighbour of (2,2) is white, but the white stone above it is in atari there.
    GoGame game = game_from_diagram({"..X..", ".XOX.", ".O.O.", "..O.."});
    const auto result = game.place_stone(2, 2);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(captured_of(result), std::vector<Point>({{2, 1}}));
    EXPECT_EQ(game.captured_black, 1);
    EXPECT_EQ(game.at(2, 1), EMPTY);
    EXPECT_EQ(game.current_player, WHITE);
}

TEST(GoGameCaptures, OneStoneCapturesTwoGroupsAndTheCountsAddUp) {
    // White plays (2,1) and takes both black groups, which share that last liberty.
    GoGame game = game_from_diagram({"OXXO.", "OX.XO", "OOOXO", "...O."}, WHITE);
    const auto result = game.place_stone(2, 1);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(sorted(captured_of(result)), sorted({{1, 0}, {2, 0}, {1, 1}, {3, 1}, {3, 2}}));
    EXPECT_EQ(game.captured_white, 5);
    EXPECT_EQ(game.captured_black, 0);
    // Groups come out in neighbour order: the left group before the right one.
    const std::vector<Point> first_three(result.captured.begin(), result.captured.begin() + 3);
    EXPECT_EQ(sorted(first_three), sorted({{1, 0}, {2, 0}, {1, 1}}));
}

TEST(GoGameKo, ImmediateRecaptureRefusedUntilPlayElsewhere) {
    //   . X O .
    //   X O . O
    //   . X O .
    GoGame game = game_from_diagram({".XO.", "XO.O", ".XO."});
    ASSERT_TRUE(game.place_stone(2, 1).ok);  // Black takes the ko at (1,1)
    EXPECT_EQ(game.captured_black, 1);
    const Snapshot before(game);
    EXPECT_FALSE(game.place_stone(1, 1).ok);  // White retakes at once: refused
    EXPECT_EQ(Snapshot(game), before);

    ASSERT_TRUE(game.place_stone(10, 10).ok);  // White plays elsewhere
    ASSERT_TRUE(game.place_stone(11, 11).ok);  // Black answers elsewhere
    const auto retake = game.place_stone(1, 1);
    ASSERT_TRUE(retake.ok);
    EXPECT_EQ(captured_of(retake), std::vector<Point>({{2, 1}}));
}

TEST(GoGameKo, PrevBoardKeyIsThePositionBeforeTheLastPlacement) {
    GoGame game;
    EXPECT_FALSE(game.prev_board_key().has_value());
    ASSERT_TRUE(game.place_stone(3, 3).ok);
    const PositionKey after_first = _board_key(game.board());
    ASSERT_TRUE(game.place_stone(15, 15).ok);
    EXPECT_EQ(game.prev_board_key(), after_first);
    game.pass_turn();  // passes keep the reference
    EXPECT_EQ(game.prev_board_key(), after_first);
}

TEST(GoGameEnding, PassesResignationAndTimeOut) {
    GoGame game;
    game.pass_turn();
    ASSERT_TRUE(game.place_stone(3, 3).ok);  // White moves after Black's pass
    EXPECT_EQ(game.consecutive_passes, 0);
    game.pass_turn();  // Black
    EXPECT_FALSE(game.game_over);
    game.pass_turn();  // White: second in a row
    EXPECT_TRUE(game.game_over);
    EXPECT_FALSE(game.winner.has_value());
    EXPECT_EQ(game.current_player, WHITE);  // not switched after the ending pass
    const auto history = game.move_history.size();
    game.pass_turn();
    game.resign(BLACK);
    EXPECT_EQ(game.move_history.size(), history);
    EXPECT_TRUE(game.place_stone(10, 10).ok);  // replays still place stones after the end

    GoGame resigned;
    resigned.resign(WHITE);  // White resigns while Black is to move
    EXPECT_TRUE(resigned.game_over);
    EXPECT_EQ(resigned.winner, BLACK);
    EXPECT_EQ(resigned.current_player, BLACK);
    EXPECT_EQ(resigned.move_history.back(), MoveRecord::resign(WHITE));
    resigned.time_out(BLACK);  // a time-out still overwrites the winner
    EXPECT_EQ(resigned.winner, WHITE);

    GoGame timed;
    timed.time_out(BLACK);
    EXPECT_TRUE(timed.game_over);
    EXPECT_EQ(timed.winner, WHITE);
    EXPECT_TRUE(timed.move_history.empty());
}

TEST(GoGameReplay, RefusedRecordsAreLeftOutAndLaterOnesStillApply) {
    // Black takes a ko, the record claims White retook at once (refused), then both go on.
    const MoveHistory record = {
        MoveRecord::move(BLACK, 1, 0),   MoveRecord::move(WHITE, 2, 0),
        MoveRecord::move(BLACK, 0, 1),   MoveRecord::move(WHITE, 3, 1),
        MoveRecord::move(BLACK, 1, 2),   MoveRecord::move(WHITE, 2, 2),
        MoveRecord::move(BLACK, 10, 10), MoveRecord::move(WHITE, 1, 1),
        MoveRecord::move(BLACK, 2, 1),    // takes the ko
        MoveRecord::move(WHITE, 1, 1),    // immediate recapture: refused
        MoveRecord::move(WHITE, 1, 1),    // the record repeats it: still refused
        MoveRecord::move(WHITE, 5, 5),    // elsewhere: applied
        MoveRecord::move(BLACK, 5, 5),    // occupied: refused
        MoveRecord::move(BLACK, 19, 19),  // off the board ("tt"): refused
        MoveRecord::pass(BLACK),
    };
    const GoGame game = replay_moves(record);
    EXPECT_EQ(game.move_history.size(), record.size() - 4);
    EXPECT_EQ(game.at(2, 1), BLACK);
    EXPECT_EQ(game.at(1, 1), EMPTY);
    EXPECT_EQ(game.at(5, 5), WHITE);
    EXPECT_EQ(game.captured_black, 1);
    EXPECT_EQ(game.move_history.back(), MoveRecord::pass(BLACK));

    // A prefix replays only the first records; a resignation is skipped or ends the replay.
    EXPECT_EQ(replay_moves(record, 9).at(1, 1), EMPTY);
    EXPECT_EQ(replay_moves(record, 8).at(1, 1), WHITE);
    const MoveHistory resigned = {MoveRecord::move(BLACK, 3, 3), MoveRecord::resign(WHITE),
                                  MoveRecord::move(WHITE, 4, 4)};
    EXPECT_EQ(replay_moves(resigned).move_history.size(), 2u);
    EXPECT_EQ(replay_moves(resigned, 3, ResignationInReplay::Stop).move_history.size(), 1u);
    EXPECT_FALSE(replay_moves(resigned).game_over);
}

TEST(BoardGrid, NeighboursGroupsAndKeys) {
    EXPECT_EQ(_neighbors(0, 0), std::vector<Point>({{1, 0}, {0, 1}}));
    EXPECT_EQ(_neighbors(5, 0).size(), 3u);
    EXPECT_EQ(_neighbors(18, 18), std::vector<Point>({{17, 18}, {18, 17}}));
    EXPECT_EQ(_neighbors(4, 4), std::vector<Point>({{3, 4}, {5, 4}, {4, 3}, {4, 5}}));

    Grid grid{};
    grid[0][0] = grid[0][1] = grid[1][1] = BLACK;
    grid[1][0] = WHITE;
    const GroupInfo group = _get_group(grid, 1, 1);
    EXPECT_EQ(sorted(group.stones), sorted({{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(sorted(group.liberties), sorted({{2, 0}, {2, 1}, {1, 2}}));
    EXPECT_TRUE(_get_group(grid, 5, 5).stones.empty());

    const PositionKey before = _board_key(grid);
    EXPECT_EQ(_remove_group(grid, group.stones), 3);
    EXPECT_EQ(grid[0][0], EMPTY);
    EXPECT_EQ(grid[1][0], WHITE);
    EXPECT_NE(_board_key(grid), before);
}

}  // namespace
}  // namespace jorvo
