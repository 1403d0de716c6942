// The rules as the position applies them: captures, suicide, ko, superko, turns, passes and the
// count at the end.

#include "board/position.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "diagram.h"

namespace jorvo::go_engine {
namespace {

using testing::diagram;
using testing::pt;

// GoogleTest accepts only letters, digits and underscores in a parameter name, so "tromp-taylor"
// becomes "tromptaylor". The cast matters because isalnum is undefined for negative char values.
std::string rules_name(const char* rules) {
    std::string name;
    for (const char* c = rules; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

TEST(PositionTest, CapturesTakeStonesOffAndCountThem) {
    Position p = diagram(Rules::chinese(), {
                                               ".X...",
                                               "XO...",
                                               ".X...",
                                           });
    // Rows start at the top left, X is Black and O White. The white stone at (1,1) has black
    // stones on three sides, which leaves (2,1).
    EXPECT_EQ(p.liberties(pt(1, 1)), 1);
    ASSERT_TRUE(p.play(Color::Black, pt(2, 1)));
    EXPECT_EQ(p.stone(pt(1, 1)), Color::Empty);
    // Captures are filed under the colour that lost the stones, not the one that took them.
    EXPECT_EQ(p.captures(Color::White), 1);
    EXPECT_EQ(p.captures(Color::Black), 0);
    // The fourth liberty is the point just vacated, so this also checks that removing a stone
    // gives liberties back to its neighbours.
    EXPECT_EQ(p.liberties(pt(2, 1)), 4);
    EXPECT_EQ(p.to_move(), Color::White);
    EXPECT_EQ(p.moves().back(), (Move{Color::Black, pt(2, 1)}));
}

struct SuicideCase {
    const char* rules;
    bool multi_stone_legal;
};

class SuicideTest : public ::testing::TestWithParam<SuicideCase> {};

// Legality and playing are separate questions here: is_legal follows the rules in force, while
// play also accepts a multi-stone suicide from a record under rules that forbid it. A lone stone's
// suicide is refused by both.
TEST_P(SuicideTest, LoneStoneSuicideIsNeverPlayableMultiStoneOnlyWhereTheRulesAllow) {
    const auto rules = parse_rules(GetParam().rules);
    ASSERT_TRUE(rules);
    // Black at (0,0) would be a lone stone without liberties.
    Position p = diagram(*rules, {
                                     ".O.XXO",
                                     "O..OO.",
                                 });
    EXPECT_FALSE(p.is_legal(pt(0, 0)));
    EXPECT_FALSE(p.play(Color::Black, pt(0, 0)));

    // Black at (1,0) would fill the last liberty of its own two stones.
    Position r = diagram(*rules, {
                                     "O.XXO",
                                     ".OOO.",
                                 });
    // The move joins the two black stones, and the three together have no liberty. No white group
    // is captured by it, as the corner stone still has (0,1), so this is true suicide.
    EXPECT_EQ(r.is_legal(pt(1, 0)), GetParam().multi_stone_legal);
    ASSERT_TRUE(r.play(Color::Black, pt(1, 0))) << "a record may hold it under any rules";
    EXPECT_EQ(r.stone(pt(2, 0)), Color::Empty);
    EXPECT_EQ(r.stone(pt(1, 0)), Color::Empty);
    // Three stones are lost: the two on the board and the one just played.
    EXPECT_EQ(r.captures(Color::Black), 3);
}

INSTANTIATE_TEST_SUITE_P(Rules, SuicideTest,
                         ::testing::Values(SuicideCase{"chinese", false},
                                           SuicideCase{"japanese", false},
                                           SuicideCase{"tromp-taylor", true},
                                           SuicideCase{"new-zealand", true}),
                         [](const auto& test) { return rules_name(test.param.rules); });

// Black's capture leaves a single stone whose only liberty is the point it emptied, which is the
// ko shape. One move by each side elsewhere lifts the ban.
TEST(PositionTest, SimpleKoForbidsTheImmediateRetakeOnly) {
    Position p = diagram(Rules::chinese(), {
                                               ".XO.",
                                               "XO.O",
                                               ".XO.",
                                           });
    const std::uint64_t before = p.hash();
    ASSERT_TRUE(p.play(Color::Black, pt(2, 1)));
    EXPECT_EQ(p.stone(pt(1, 1)), Color::Empty);
    EXPECT_FALSE(p.is_legal(pt(1, 1)));
    ASSERT_TRUE(p.play(Color::White, pt(15, 15)));
    ASSERT_TRUE(p.play(Color::Black, pt(3, 15)));
    EXPECT_TRUE(p.is_legal(pt(1, 1)));
    ASSERT_TRUE(p.play(Color::White, pt(1, 1)));
    EXPECT_EQ(p.stone(pt(2, 1)), Color::Empty);
    // The retake restores the stones around the ko and Black is to move again, but the two stones
    // played elsewhere remain, so the hash must differ.
    EXPECT_NE(p.hash(), before);
}

// Three kos side by side: taking them in turn brings the first position back after six moves.
const std::vector<std::string> kTripleKo = {
    ".XO...XO...XO.",
    "XO.O.X.XO.XO.O",
    ".XO...XO...XO.",
};
// Black starts and the colours alternate. The first three moves each take one ko and the last
// three retake them in the same order. Every retake comes three moves after its capture, so the
// simple ko ban never stops the cycle.
const int kTripleKoCycle[] = {pt(2, 1), pt(6, 1), pt(12, 1), pt(1, 1), pt(7, 1), pt(11, 1)};

struct SuperkoCase {
    const char* rules;
    bool sixth_move_legal;
};

class SuperkoTest : public ::testing::TestWithParam<SuperkoCase> {};

// Five moves are legal under all the rule sets; only the sixth would repeat the start. It brings
// back the stones and the side to move together, so positional and situational superko both ban
// it.
TEST_P(SuperkoTest, ARepeatedPositionIsBannedWhereTheRulesAskForIt) {
    const auto rules = parse_rules(GetParam().rules);
    ASSERT_TRUE(rules);
    Position p = diagram(*rules, kTripleKo);
    // This hash is compared again at the end, to prove that the sixth move really restores the
    // starting board.
    const std::uint64_t start = p.board().position_hash();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(p.is_legal(kTripleKoCycle[i])) << "move " << i;
        ASSERT_TRUE(p.play(kTripleKoCycle[i]));
    }
    EXPECT_EQ(p.is_legal(kTripleKoCycle[5]), GetParam().sixth_move_legal);
    EXPECT_EQ(p.superko_banned(kTripleKoCycle[5]), !GetParam().sixth_move_legal);
    // The move is played only where it is legal; under superko the check ends with the ban.
    if (GetParam().sixth_move_legal) {
        ASSERT_TRUE(p.play(kTripleKoCycle[5]));
        EXPECT_EQ(p.board().position_hash(), start);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, SuperkoTest,
                         ::testing::Values(SuperkoCase{"chinese", true},
                                           SuperkoCase{"japanese", true},
                                           SuperkoCase{"tromp-taylor", false},
                                           SuperkoCase{"aga", false},
                                           SuperkoCase{"new-zealand", false}),
                         [](const auto& test) { return rules_name(test.param.rules); });

// The start counts as the first occurrence, so six moves make the second and twelve the third. The
// check before each move shows that the game doesn't end any earlier, not even at the second
// occurrence.
TEST(PositionTest, UnderSimpleKoAThirdRepetitionEndsTheGameWithoutResult) {
    Position p = diagram(Rules::chinese(), kTripleKo);
    for (int round = 0; round < 2; ++round) {
        for (int move : kTripleKoCycle) {
            EXPECT_FALSE(p.game_over());
            ASSERT_TRUE(p.play(move));
        }
    }
    EXPECT_TRUE(p.game_over());
    EXPECT_TRUE(p.no_result());
}

TEST(PositionTest, TwoPassesEndTheGameAndTheBoardIsCounted) {
    // A black wall and a white wall split the board: black owns 9 columns, white 9.
    std::vector<std::string> rows(kSide, std::string(kSide, '.'));
    for (auto& row : rows) {
        row[9] = 'X';
        row[10] = 'O';
    }
    Position p = diagram(Rules::chinese(), rows);
    EXPECT_FALSE(p.pass_would_end_game());
    ASSERT_TRUE(p.play(kPassPoint));
    EXPECT_FALSE(p.game_over());
    EXPECT_EQ(p.consecutive_passes(), 1);
    // One pass has been made, so another would end the game; before it the same question was
    // answered with no.
    EXPECT_TRUE(p.pass_would_end_game());
    EXPECT_TRUE(p.friendly_pass_would_be_suppressed());
    ASSERT_TRUE(p.play(kPassPoint));
    EXPECT_TRUE(p.game_over());
    EXPECT_FALSE(p.no_result());
    // Black: 10 columns of 19, white 9 columns; white gets 7.5.
    EXPECT_FLOAT_EQ(p.final_score_white(), 9 * 19 - 10 * 19 + 7.5f);
    // The outer corners are empty, so their owners come from the region around them and not from a
    // stone.
    const auto owners = p.ownership_now();
    EXPECT_EQ(owners[pt(0, 0)], Color::Black);
    EXPECT_EQ(owners[pt(18, 18)], Color::White);

    // A move after the end reopens the game.
    ASSERT_TRUE(p.play(Color::Black, pt(3, 3)));
    EXPECT_FALSE(p.game_over());
    // The count of passes has to start again too, or the next single pass would end the game.
    EXPECT_EQ(p.consecutive_passes(), 0);
}

// The empty region touches neither colour, so it belongs to nobody and White's komi is all that
// remains.
TEST(PositionTest, AnEmptyBoardCountsKomiOnly) {
    Position p(Rules::tromp_taylor());
    EXPECT_FLOAT_EQ(p.score_white_now(), 7.5f);
}

// The second black move in a row breaks the alternation. The move list keeps both moves, but the
// turn history restarts from the board before that move and so holds one turn.
TEST(PositionTest, AMoveOutOfTurnStartsTheHistoryAfresh) {
    Position p(Rules::chinese());
    ASSERT_TRUE(p.play(Color::Black, pt(3, 3)));
    ASSERT_TRUE(p.play(Color::Black, pt(15, 15)));
    EXPECT_EQ(p.to_move(), Color::White);
    EXPECT_EQ(p.moves().size(), 2u);
    EXPECT_EQ(p.turns_in_history(), 1);
    // board(1) looks one turn back: the first stone is there and the second isn't yet.
    EXPECT_EQ(p.board(1).color(loc_of_point(pt(3, 3))), Color::Black);
    EXPECT_EQ(p.board(1).color(loc_of_point(pt(15, 15))), Color::Empty);
}

// Both orders end with the same stones and White to move, and neither has a capture or a ko.
// Changing only the side to move or only the komi on a copy must then change the hash.
TEST(PositionTest, HashesMatchForTranspositionsAndDifferForTheSideToMove) {
    Position a(Rules::chinese());
    Position b(Rules::chinese());
    a.play(pt(3, 3));
    a.play(pt(15, 15));
    a.play(pt(3, 15));
    b.play(pt(3, 15));
    b.play(pt(15, 15));
    b.play(pt(3, 3));
    EXPECT_EQ(a.hash(), b.hash());
    Position c = a;
    c.set_to_move(Color::Black);
    EXPECT_NE(c.hash(), a.hash());
    Position d = a;
    d.set_komi(6.5f);
    EXPECT_NE(d.hash(), a.hash());
}

TEST(PositionTest, HandicapStonesGiveWhiteCompensationWhereTheRulesSaySo) {
    const std::vector<Move> stones = {{Color::Black, pt(3, 3)}, {Color::Black, pt(15, 15)}};
    auto chinese = Position::with_setup(Rules::chinese(), stones);
    ASSERT_TRUE(chinese);
    EXPECT_EQ(chinese->to_move(), Color::White);
    // Compensation is added to komi: two stones give 7.5 + 2 = 9.5 under Chinese rules, and AGA
    // rules give one point less than the number of stones, so 8.5.
    EXPECT_FLOAT_EQ(chinese->self_komi(Color::White), 7.5f + 2);
    auto aga = Position::with_setup(*parse_rules("aga"), stones);
    EXPECT_FLOAT_EQ(aga->self_komi(Color::White), 7.5f + 1);
    auto japanese = Position::with_setup(Rules::japanese(), stones);
    // Territory scoring counts the two stones put down as two moves by black.
    EXPECT_FLOAT_EQ(japanese->self_komi(Color::White), 6.5f + 2);
    // Point 400 is off the 361-point board, so the setup is refused as a whole and returns no
    // position.
    EXPECT_FALSE(Position::with_setup(Rules::chinese(), {{Color::Black, 400}}));
}

TEST(RulesTest, NamesAndObjectsAreRead) {
    // Surrounding spaces and capital letters don't matter in a rules name.
    const auto japanese = parse_rules(" Japanese ");
    ASSERT_TRUE(japanese);
    EXPECT_EQ(japanese->scoring, ScoringRule::Territory);
    EXPECT_EQ(japanese->ko, KoRule::Simple);
    EXPECT_FLOAT_EQ(japanese->komi, 6.5f);
    const auto stone = parse_rules("stone-scoring");
    ASSERT_TRUE(stone);
    EXPECT_EQ(stone->tax, TaxRule::All);
    const auto object =
        parse_rules(R"({"ko":"SITUATIONAL","scoring":"TERRITORY","suicide":false,"komi":5})");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->ko, KoRule::Situational);
    // The object names no tax; territory scoring brings the seki tax with it.
    EXPECT_EQ(object->tax, TaxRule::Seki);
    EXPECT_FALSE(object->multi_stone_suicide_legal);
    EXPECT_FLOAT_EQ(object->komi, 5.0f);
    EXPECT_FALSE(parse_rules("checkers"));
    EXPECT_FALSE(parse_rules(R"({"ko":"SOMETIMES"})"));
    // Komi must be a whole or half number, so 7.3 is refused while 5, 6.5 and 7.5 are accepted.
    EXPECT_FALSE(parse_rules(R"({"komi":7.3})"));
}

}  // namespace
}  // namespace jorvo::go_engine
