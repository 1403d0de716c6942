// The network's input planes and global values on small positions whose values follow from
// their definitions, and the legal moves against real KataGo's on the shared positions.

#include "network/input_features.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "diagram.h"

namespace jorvo::go_engine {
namespace {

using testing::diagram;
using testing::pt;

// Planes lie one after another, each kBoardPoints long, so with 361 points per plane, point 40 of
// plane 9 is element 9 * 361 + 40 = 3289.
float plane(const NetInput& input, int index, int point) {
    return input.spatial[static_cast<std::size_t>(index * kBoardPoints + point)];
}

// Any non-zero value puts a point in the set, so comparisons through this helper check where a
// plane is set, not how strongly.
std::set<int> points_of(const NetInput& input, int index) {
    std::set<int> points;
    for (int point = 0; point < kPoints; ++point)
        if (plane(input, index, point) != 0.0f) points.insert(point);
    return points;
}

// After black's capture white is to move, so plane 1 holds white's stones and plane 2 black's.
// Planes 3, 4 and 5 mark stones of either colour with one, two and three liberties: black (2,1)
// has only the ko point (1,1) left, so it is in plane 3.
TEST(InputFeaturesTest, StonesLibertiesKoAndAreaFromTheSideToMove) {
    Position p = diagram(Rules::chinese(), {
                                               ".XO.",
                                               "XO.O",
                                               ".XO.",
                                           });
    ASSERT_TRUE(p.play(Color::Black, pt(2, 1)));  // takes the ko
    NetInput input;
    fill_input_features(p, input);

    EXPECT_EQ(points_of(input, 0).size(), 361u);
    EXPECT_EQ(points_of(input, 1), (std::set<int>{pt(2, 0), pt(3, 1), pt(2, 2)}));
    EXPECT_EQ(points_of(input, 2), (std::set<int>{pt(1, 0), pt(0, 1), pt(2, 1), pt(1, 2)}));
    EXPECT_EQ(points_of(input, 3), (std::set<int>{pt(2, 1), pt(2, 0)}));
    EXPECT_EQ(points_of(input, 4), (std::set<int>{pt(1, 0), pt(2, 2)}));
    EXPECT_EQ(points_of(input, 5), (std::set<int>{pt(0, 1), pt(1, 2), pt(3, 1)}));
    EXPECT_EQ(points_of(input, 6), (std::set<int>{pt(1, 1)}));
    // Setup stones are not moves. Only the ko capture counts as history, which leaves the plane
    // for the move before it empty.
    EXPECT_EQ(points_of(input, 9), (std::set<int>{pt(2, 1)}));
    EXPECT_TRUE(points_of(input, 10).empty());
    // Area: every stone, and the two points only black surrounds; the rest is shared.
    EXPECT_EQ(points_of(input, 18), points_of(input, 1));
    // Plane 19 is the opponent's area, here black's: its four stones plus (0,0) and the ko point
    // (1,1).
    auto black_area = points_of(input, 2);
    black_area.insert(pt(0, 0));
    black_area.insert(pt(1, 1));
    EXPECT_EQ(points_of(input, 19), black_area);
    for (int index : {7, 8, 12, 13, 14, 15, 16, 17, 20, 21})
        EXPECT_TRUE(points_of(input, index).empty()) << "plane " << index;

    // Komi is given from the side to move, so it is positive for white: 7.5 / 20 = 0.375.
    EXPECT_FLOAT_EQ(input.global[5], 7.5f / 20);
    EXPECT_FLOAT_EQ(input.global[18], 0.5f) << "half a point past a drawing komi";
    // Globals 5 and 18 are absent from this list because they were checked above as non-zero.
    for (int index : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17})
        EXPECT_EQ(input.global[static_cast<std::size_t>(index)], 0.0f) << "global " << index;

    EXPECT_FALSE(input.legal[static_cast<std::size_t>(pt(1, 1))]) << "ko";
    EXPECT_FALSE(input.legal[static_cast<std::size_t>(pt(2, 0))]) << "occupied";
    EXPECT_TRUE(input.legal[static_cast<std::size_t>(pt(9, 9))]);
    EXPECT_TRUE(input.legal[kPassIndex]);
}

TEST(InputFeaturesTest, LaddersNowAndBeforeAndTheLastMoves) {
    // White (3,3) has two liberties; black (3,4) ladders it towards the top edge, black (4,3)
    // would not (the white stone at (1,5) breaks that way).
    Position p = diagram(Rules::chinese(),
                         {".......", ".......", "...X...", "..XO...", "....X..", ".O....."});
    NetInput input;
    fill_input_features(p, input);
    // Plane 14 marks stones caught in a ladder now, 15 and 16 those caught one and two moves ago,
    // and 17 the moves that make the ladder work.
    EXPECT_EQ(points_of(input, 14), (std::set<int>{pt(3, 3)}));
    EXPECT_EQ(points_of(input, 17), (std::set<int>{pt(3, 4)}));
    EXPECT_EQ(points_of(input, 15), points_of(input, 14)) << "no history: the same board";
    EXPECT_EQ(points_of(input, 16), points_of(input, 14));

    ASSERT_TRUE(p.play(pt(3, 4)));    // black ataris
    ASSERT_TRUE(p.play(pt(15, 15)));  // white plays elsewhere
    ASSERT_TRUE(p.play(pt(4, 3)));    // black captures
    // The same NetInput is filled again. Plane 14 held (3,3) after the first call, so the fill
    // must clear old values for the empty checks to pass.
    fill_input_features(p, input);
    EXPECT_TRUE(points_of(input, 14).empty());
    EXPECT_TRUE(points_of(input, 17).empty());
    // One move ago is the board after white's (15,15), two moves ago the board after black's
    // (3,4). The white stone was in atari on both, so it shows in both planes although it is now
    // captured.
    EXPECT_EQ(points_of(input, 15), (std::set<int>{pt(3, 3)}));
    EXPECT_EQ(points_of(input, 16), (std::set<int>{pt(3, 3)}));
    // Planes 9, 10 and 11 hold the moves newest first. Only three were played, so plane 12 stays
    // empty.
    EXPECT_EQ(points_of(input, 9), (std::set<int>{pt(4, 3)}));
    EXPECT_EQ(points_of(input, 10), (std::set<int>{pt(15, 15)}));
    EXPECT_EQ(points_of(input, 11), (std::set<int>{pt(3, 4)}));
    EXPECT_TRUE(points_of(input, 12).empty());
    EXPECT_EQ(points_of(input, 1), (std::set<int>{pt(1, 5), pt(15, 15)})) << "white to move";
}

TEST(InputFeaturesTest, MovesOutOfTurnCutTheHistory) {
    Position p(Rules::chinese());
    p.play(Color::Black, pt(3, 3));
    p.play(Color::White, pt(15, 15));
    p.play(Color::White, pt(15, 3));  // out of turn
    NetInput input;
    fill_input_features(p, input);
    // The newest move still shows, but the one before it was also white's. History is expected to
    // alternate colours, so it stops there and black's first move is not shown either.
    EXPECT_EQ(points_of(input, 9), (std::set<int>{pt(15, 3)}));
    EXPECT_TRUE(points_of(input, 10).empty());
}

// One expectation, history_shown, covers three features that must appear or vanish together: the
// last pass, the move before it, and the flag that a pass ends the game.
struct PassCase {
    const char* rules;
    float komi;
    bool conservative_root;
    bool history_shown;
};

class PassFeaturesTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassFeaturesTest, APassThatWouldEndTheGameHidesTheHistoryWhenItMust) {
    const PassCase& c = GetParam();
    auto rules = parse_rules(c.rules);
    ASSERT_TRUE(rules);
    // Replaces the komi that came with the rule set. With area scoring black's single stone owns
    // all 361 points, so it wins by 353.5 at komi 7.5 and loses by 39 at komi 400.
    rules->komi = c.komi;
    Position p(*rules);
    p.play(pt(3, 3));
    p.play(kPassPoint);  // white passed: a black pass would end the game
    // Must hold in all the cases, including those that hide the history: the features depart from
    // the rules' answer on purpose, not because the game would go on.
    ASSERT_TRUE(p.pass_would_end_game());
    NetInput input;
    FeatureOptions options;
    options.conservative_pass_at_root = c.conservative_root;
    fill_input_features(p, input, options);
    const float shown = c.history_shown ? 1.0f : 0.0f;
    EXPECT_EQ(input.global[0], shown) << "white's pass";
    EXPECT_EQ(plane(input, 10, pt(3, 3)), shown) << "black's move";
    EXPECT_EQ(input.global[14], shown) << "a pass ends the game";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PassFeaturesTest,
    ::testing::Values(
        // Black owns the board with its one stone and wins unless komi is too high.
        PassCase{"tromp-taylor", 7.5f, false, true}, PassCase{"tromp-taylor", 7.5f, true, false},
        PassCase{"tromp-taylor", 400.0f, false, false},
        // Friendly passing: the search wants a third pass, so the second is not shown as ending.
        PassCase{"chinese", 7.5f, false, false}),
    [](const auto& test) {
        // GoogleTest needs unique names made of letters, digits and underscores. The cast turns
        // 7.5 into 7, and the Root suffix keeps the first two cases apart: TrompTaylorKomi7 and
        // TrompTaylorKomi7Root.
        return std::string(test.param.rules[0] == 't' ? "TrompTaylor" : "Chinese") + "Komi" +
               std::to_string(static_cast<int>(test.param.komi)) +
               (test.param.conservative_root ? "Root" : "");
    });

TEST(InputFeaturesTest, RulesAndKomiGoIntoTheGlobalValues) {
    auto rules = parse_rules("new-zealand");  // situational superko, suicide, komi 7
    Position p(*rules);
    NetInput input;
    fill_input_features(p, input);
    // On a fresh board black is to move, so komi counts against the mover: -7 / 20 = -0.35.
    EXPECT_FLOAT_EQ(input.global[5], -7.0f / 20);
    EXPECT_FLOAT_EQ(input.global[6], 1.0f);
    EXPECT_FLOAT_EQ(input.global[7], -0.5f);
    EXPECT_FLOAT_EQ(input.global[8], 1.0f);
    // When all 361 points are owned, the difference between the two areas is odd, so an odd komi
    // can be matched exactly: 184 against 177 is a draw at komi 7.
    EXPECT_FLOAT_EQ(input.global[18], 0.0f) << "komi 7 on 361 points allows a draw";

    Position japanese(Rules::japanese());
    fill_input_features(japanese, input);
    // Globals 9 and 10 were zero under Chinese rules in the first test, so it is the Japanese
    // rules that set them here.
    EXPECT_FLOAT_EQ(input.global[9], 1.0f);
    EXPECT_FLOAT_EQ(input.global[10], 1.0f);
    EXPECT_FLOAT_EQ(input.global[11], 0.0f);
    EXPECT_FLOAT_EQ(input.global[18], 0.0f) << "no parity under territory scoring";
    EXPECT_TRUE(points_of(input, 18).empty()) << "no area under territory scoring";

    Rules huge = Rules::tromp_taylor();
    huge.komi = 400;
    fill_input_features(Position(huge), input);
    // Komi is limited to the board's points plus 20 before scaling, so 400 becomes 381 and the
    // value is -19.05.
    EXPECT_FLOAT_EQ(input.global[5], -(361.0f + 20) / 20) << "clipped";

    Position button(*parse_rules("aga-button"));
    fill_input_features(button, input);
    EXPECT_FLOAT_EQ(input.global[17], 1.0f);
}

// Reads "Q16" as a point; columns skip I, rows count from the bottom.
int vertex_point(const std::string& vertex) {
    if (vertex == "pass" || vertex == "PASS") return kPassPoint;
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(vertex[0])));
    // For "Q16", Q is 16 letters after A, less one for the skipped I, so x is 15. Row 16 from the
    // bottom is y = 19 - 16 = 3, giving point 3 * 19 + 15 = 72.
    const int x = letter - 'A' - (letter > 'I' ? 1 : 0);
    const int row = std::stoi(vertex.substr(1));
    return (kSide - row) * kSide + x;
}

TEST(InputFeaturesTest, LegalMovesAreRealKataGosOnTheSharedPositions) {
    const std::string dir = JORVO_SHARED_DATA_DIR "/katago/network/";
    std::ifstream queries(dir + "raw-queries.jsonl");
    std::ifstream responses(dir + "raw-responses.jsonl");
    ASSERT_TRUE(queries && responses) << "shared KataGo outputs missing in " << dir;
    std::string query_line;
    std::string response_line;
    int positions = 0;
    // The two files are read in step, one line each, and the id check below catches any slip
    // between them.
    while (std::getline(queries, query_line) && std::getline(responses, response_line)) {
        const auto query = nlohmann::json::parse(query_line);
        const auto response = nlohmann::json::parse(response_line);
        ASSERT_EQ(query["id"], response["id"]);
        auto rules = parse_rules(query["rules"].get<std::string>());
        ASSERT_TRUE(rules);
        rules->komi = query["komi"].get<float>();
        Position p(*rules);
        // The moves are replayed one by one instead of set up as stones, because ko and superko
        // legality depends on how the position arose.
        for (const auto& move : query["moves"]) {
            const Color c = move[0] == "B" ? Color::Black : Color::White;
            ASSERT_TRUE(p.play(c, vertex_point(move[1].get<std::string>())));
        }
        NetInput input;
        fill_input_features(p, input, FeatureOptions{true, true});
        const auto& policy = response["policy"];
        ASSERT_EQ(policy.size(), 362u);
        // KataGo writes a negative policy value for an illegal move, so the sign alone gives
        // legality. The last of the 362 entries is the pass.
        for (int point = 0; point <= kPassPoint; ++point)
            ASSERT_EQ(input.legal[static_cast<std::size_t>(point)],
                      policy[static_cast<std::size_t>(point)].get<double>() >= 0)
                << query["id"] << " point " << point;
        ++positions;
    }
    // The loop ends quietly when either file runs out, so the count is what reveals a shortened or
    // empty file.
    EXPECT_EQ(positions, 44);
}

}  // namespace
}  // namespace jorvo::go_engine
