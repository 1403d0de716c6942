// The review's line of play (variations, back, milestones) and the whole-game analysis: its
// mistakes, its compact form and what a record written with it carries.

#include "core/review_line.h"

#include <gtest/gtest.h>

#include "core/game_analysis.h"
#include "core/sgf.h"

namespace jorvo {
namespace {

// A game of up to 162 moves that never captures: Black on the points of even column and row,
// White on those of odd column and row, so every stone keeps its four neighbours free.
MoveHistory quiet_game(std::size_t count) {
    MoveHistory moves;
    for (std::size_t i = 0; i < count; ++i) {
        // Even i is Black's turn, and n counts that player's own moves from 0. For i = 21 White
        // has n = 10, so with 9 stones to a row the point is ((10 % 9) * 2 + 1, (10 / 9) * 2 + 1)
        // = (3, 3).
        const int player = i % 2 == 0 ? BLACK : WHITE;
        const int n = static_cast<int>(i / 2);
        const int per_row = player == BLACK ? 10 : 9;
        const int offset = player == BLACK ? 0 : 1;
        moves.push_back(
            MoveRecord::move(player, (n % per_row) * 2 + offset, (n / per_row) * 2 + offset));
    }
    return moves;
}

TEST(ReviewLineTest, ATriedMoveCutsTheLineAndBackReturnsToTheGameAtTheBranch) {
    ReviewLine line(quiet_game(160));
    // A new line opens at its end, and the index is the number of moves played so far. That is why
    // tests call go_first before stepping to a chosen position.
    EXPECT_EQ(line.index(), 160u);
    line.go_first();
    line.step(50);
    // After 50 moves it is Black's turn, and the game itself never reaches (18, 18). The tried
    // move drops the 110 moves after the index, leaving 50 + 1.
    ASSERT_TRUE(line.try_move(18, 18));
    EXPECT_EQ(line.size(), 51u);
    EXPECT_EQ(line.index(), 51u);
    EXPECT_EQ(line.moves().back(), MoveRecord::move(BLACK, 18, 18));
    EXPECT_FALSE(line.try_move(18, 18)) << "an occupied point is refused";
    // Going back brings the whole game back but stays at move 50, where the line left it, not at
    // the start or the end.
    EXPECT_TRUE(line.back_to_start());
    EXPECT_TRUE(line.on_start_line());
    EXPECT_EQ(line.index(), 50u);
    EXPECT_FALSE(line.back_to_start()) << "on the game itself with no milestone behind";
    EXPECT_EQ(line.index(), 50u);
}

TEST(ReviewLineTest, BackVisitsMilestonesBehindThenTheBranchPoint) {
    const MoveHistory game = quiet_game(120);
    ReviewLine line(game);
    line.go_first();
    line.step(20);
    // The variation leaves the game after 20 moves: Black's next two points change places.
    for (std::size_t i : {22, 21, 20}) ASSERT_TRUE(line.try_move(game[i].x, game[i].y)) << i;
    // After the swap the board holds the same stones as the game does after 23 moves, so the
    // game's own moves stay legal up to move 90.
    for (std::size_t i = 23; i < 90; ++i) ASSERT_TRUE(line.try_move(game[i].x, game[i].y)) << i;
    ASSERT_EQ(line.index(), 90u);
    // Steps are relative, so the marks land on 90 - 60 = 30 and then 30 + 30 = 60.
    line.step(-60);
    ASSERT_TRUE(line.mark());
    line.step(30);
    ASSERT_TRUE(line.mark());
    EXPECT_FALSE(line.mark()) << "marked twice";
    line.go_last();
    EXPECT_EQ(line.milestones(), (std::vector<std::size_t>{30, 60}));

    // Each call goes to the nearest milestone behind the index: 60 from 90, then 30. Only when
    // none is left does the third call drop the variation and return to the branch at move 20.
    ASSERT_TRUE(line.back_to_start());
    EXPECT_EQ(line.index(), 60u);
    ASSERT_TRUE(line.back_to_start());
    EXPECT_EQ(line.index(), 30u);
    ASSERT_TRUE(line.back_to_start());
    EXPECT_TRUE(line.on_start_line());
    EXPECT_EQ(line.index(), 20u);
    EXPECT_TRUE(line.milestones().empty()) << "milestones past the branch point go";
}

TEST(ReviewLineTest, MilestonesOfStonesFollowTheLatestMoveOnThePoint) {
    // White's stone at (1, 0) is captured by Black, and Black later plays on that point.
    const MoveHistory moves{MoveRecord::move(BLACK, 0, 0), MoveRecord::move(WHITE, 1, 0),
                            MoveRecord::move(BLACK, 2, 0), MoveRecord::move(WHITE, 5, 5),
                            MoveRecord::move(BLACK, 1, 1), MoveRecord::move(WHITE, 6, 6),
                            MoveRecord::move(BLACK, 1, 0)};
    // White's stone at (1, 0) has the neighbours (0, 0), (2, 0) and (1, 1), so Black's fifth move
    // takes it. The seventh move plays there again, and the point must answer with 7, not with the
    // captured stone's 2.
    ReviewLine line(moves);
    EXPECT_EQ(line.position().at(1, 0), BLACK);
    EXPECT_EQ(line.milestone_of_stone(1, 0), 7u);
    line.step(-2);
    EXPECT_FALSE(line.milestone_of_stone(1, 0)) << "the point is empty after the capture";
    EXPECT_EQ(line.milestone_of_stone(5, 5), 4u);
    // A toggle names its move number, so it works on move 4 while the line stands at move 5. It
    // returns true both when it sets the milestone and when it removes it.
    EXPECT_TRUE(line.toggle(4));
    EXPECT_TRUE(line.is_marked(4));
    EXPECT_TRUE(line.toggle(4));
    EXPECT_FALSE(line.is_marked(4));
    EXPECT_FALSE(line.mark() && line.index() == 0);
    line.go_first();
    EXPECT_FALSE(line.mark()) << "the empty board is no milestone";
}

// Handicap stones are on the board at index 0 but have no move number, so they can't become
// milestones. The empty line at the end shows that White's turn follows from the stones and not
// from a first move.
TEST(ReviewLineTest, AHandicapLineStartsWithWhiteAndItsStonesAreNotMoves) {
    const SetupStones handicap{{3, 3, BLACK}, {15, 15, BLACK}};
    ReviewLine line({MoveRecord::move(WHITE, 15, 3)}, handicap);
    line.go_first();
    EXPECT_EQ(line.side_to_move(), WHITE);
    EXPECT_EQ(line.position().at(3, 3), BLACK);
    EXPECT_FALSE(line.milestone_of_stone(3, 3));
    EXPECT_FALSE(line.try_move(3, 3));
    ReviewLine empty({}, handicap);
    EXPECT_EQ(empty.side_to_move(), WHITE);
}

// Entry i judges the position after i moves, so a full list is one longer than the moves; nullopt
// means not judged. A judgement holds Black's winning chance in percent and, where known, Black's
// lead in points.
GameAnalysis analysis_of(std::vector<std::optional<PositionJudgement>> positions) {
    GameAnalysis analysis;
    analysis.visits = 300;
    analysis.positions = std::move(positions);
    return analysis;
}

TEST(GameAnalysisTest, MistakesAreWhatEachMoveCostItsPlayerLargestFirst) {
    const MoveHistory moves = quiet_game(4);
    // Black's lead: 1, then Black's move leaves 5 (good), White's 8 (a 3-point loss for
    // White), Black's -2 (a 10-point loss), White's move not judged.
    const GameAnalysis analysis =
        analysis_of({PositionJudgement{55, 1.0}, PositionJudgement{60, 5.0},
                     PositionJudgement{70, 8.0}, PositionJudgement{40, -2.0}, std::nullopt});
    // A move's loss is the change between the positions before and after it, seen from its player.
    // Black's move 3 takes the lead from 8 to -2, a loss of 10; White's move 2 lets it rise from 5
    // to 8, a loss of 3. Gains and moves without a judgement on both sides give no entry.
    EXPECT_EQ(biggest_mistakes(analysis, moves, BLACK),
              (std::vector<Mistake>{{3, BLACK, 10.0, true}}));
    EXPECT_EQ(biggest_mistakes(analysis, moves, WHITE),
              (std::vector<Mistake>{{2, WHITE, 3.0, true}}));
    // The server's judge gives chances only: losses in percentage points.
    const GameAnalysis chances =
        analysis_of({PositionJudgement{50, std::nullopt}, PositionJudgement{42, std::nullopt}});
    // Without leads the loss comes from the chances: 50 - 42 = 8 for Black's first move, with
    // in_points false.
    const auto black = biggest_mistakes(chances, moves, BLACK);
    ASSERT_EQ(black.size(), 1u);
    EXPECT_FALSE(black[0].in_points);
    EXPECT_DOUBLE_EQ(black[0].loss, 8.0);
    EXPECT_TRUE(biggest_mistakes(GameAnalysis{}, moves, BLACK).empty());
}

TEST(GameAnalysisTest, TheCompactFormReadsBackAndRefusesWhatIsNotIt) {
    const GameAnalysis analysis =
        analysis_of({PositionJudgement{50, 7.5}, std::nullopt,
                     PositionJudgement{12.3, std::nullopt}, PositionJudgement{99.9, -150.5}});
    const std::string text = encode_game_analysis(analysis);
    // After the leading 1 and the visits comes one field per position: the chance, then a colon
    // and the lead if there is one. A lone "-" keeps the place of a position not judged, so later
    // fields still match their moves.
    EXPECT_EQ(text, "1 300 50.0:7.5 - 12.3 99.9:-150.5");
    EXPECT_EQ(decode_game_analysis(text), analysis);
    // The refused texts include another leading number, missing or unreadable visits, a chance
    // above 100, a colon without a lead, a lead far out of range and a letter O in place of a
    // zero.
    for (const char* bad : {"", "2 300 50.0", "1", "1 x 50", "1 300 150.0",
                            "1 300 50:", "1 300 nan", "1 300 50.0:1e9", "1 300 5O.0"}) {
        EXPECT_FALSE(decode_game_analysis(bad)) << bad;
    }
}

TEST(GameAnalysisTest, ARecordCarriesTheAnalysisAsCommentsValuesAndItsCompactForm) {
    const MoveHistory moves = quiet_game(3);
    SgfGameInfo info;
    info.black_name = "kuro";
    info.date = "2026-08-12";
    info.analysis = analysis_of({PositionJudgement{50, 0.5}, PositionJudgement{52.5, 1.5},
                                 PositionJudgement{80, 9.0}, PositionJudgement{30, -4.0}});
    const std::string sgf = build_sgf(moves, info);
    EXPECT_NE(sgf.find("DT[2026-08-12]"), std::string::npos) << sgf;
    // Black's chance and lead also as the win-rate properties another program draws its graph
    // from, the empty board's in the first node.
    EXPECT_NE(sgf.find("]SBKV[50]SBKS[0.5];B[aa]"), std::string::npos) << sgf;
    EXPECT_NE(sgf.find(";B[aa]C[B 52.5% W 47.5%, B+1.5]V[1.5]SBKV[52.5]SBKS[1.5];"),
              std::string::npos)
        << sgf;
    EXPECT_NE(sgf.find(";W[bb]C[B 80.0% W 20.0%, B+9.0]V[9.0]SBKV[80]SBKS[9]BM[1];"),
              std::string::npos)
        << sgf;
    EXPECT_NE(sgf.find("C[B 30.0% W 70.0%, W+4.0]V[-4.0]SBKV[30]SBKS[-4]BM[1])"), std::string::npos)
        << sgf;
    const SgfRecord read = _parse_sgf_text(sgf);
    EXPECT_EQ(read.moves, moves) << "comments after a move keep it a move";
    ASSERT_EQ(read.metadata.count("JA"), 1u);
    EXPECT_EQ(decode_game_analysis(read.metadata.at("JA")), info.analysis);
    EXPECT_EQ(build_sgf(moves, SgfGameInfo{}).find("JA["), std::string::npos);
}

}  // namespace
}  // namespace jorvo
