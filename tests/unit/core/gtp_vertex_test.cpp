/*
 * Checks the translation between board points and GTP vertex text in both directions, and the
 * colour and vertex pairs built from a game history for the engine.
 */
#include "core/gtp_vertex.h"

#include <gtest/gtest.h>

namespace jorvo {
namespace {

TEST(GtpVertex, PointsToVertices) {
    struct Case {
        int x, y;
        const char* vertex;
    };
    // Column letters skip I, so x = 7 is H and x = 8 is J. Rows count from the bottom while y
    // counts from the top: y = 3 gives 19 - 3 = 16.
    for (const Case& c : {Case{0, 0, "A19"}, Case{7, 18, "H1"}, Case{8, 0, "J19"},
                          Case{18, 18, "T1"}, Case{15, 3, "Q16"}}) {
        EXPECT_EQ(coords_to_gtp_vertex(c.x, c.y), c.vertex);
        EXPECT_EQ(gtp_vertex_to_coords(c.vertex), (GtpVertex{MoveAction::Move, c.x, c.y}));
    }
}

TEST(GtpVertex, ReadingIsCaseInsensitiveAndToleratesGarbage) {
    // Unreadable text comes back as a Move at (-1, -1), so the action alone does not show that
    // reading succeeded.
    struct Case {
        const char* vertex;
        GtpVertex expected;
    };
    const Case cases[] = {
        {"J19", {MoveAction::Move, 8, 0}},    {"t1", {MoveAction::Move, 18, 18}},
        {"PASS", {MoveAction::Pass, -1, -1}}, {"Resign", {MoveAction::Resign, -1, -1}},
        {"", {MoveAction::Move, -1, -1}},     {"Q", {MoveAction::Move, -1, -1}},
        {"Q1x", {MoveAction::Move, -1, -1}},  {"Z5", {MoveAction::Move, -1, -1}},
        {"?16", {MoveAction::Move, -1, -1}},  {"A99999999999", {MoveAction::Move, -1, -1}},
    };
    for (const Case& c : cases) EXPECT_EQ(gtp_vertex_to_coords(c.vertex), c.expected) << c.vertex;
}

TEST(EngineMoveList, ColoursVerticesPassesAndTheResignationCut) {
    // Colour is taken from each record, not alternated, and nothing after the resignation is
    // listed.
    const MoveHistory history = {MoveRecord::move(BLACK, 15, 3), MoveRecord::pass(WHITE),
                                 MoveRecord::move(WHITE, 8, 18), MoveRecord::resign(BLACK),
                                 MoveRecord::move(WHITE, 0, 0)};
    const EngineMoveList expected = {{"B", "Q16"}, {"W", "pass"}, {"W", "J1"}};
    EXPECT_EQ(_moves_to_katago(history), expected);
    EXPECT_TRUE(
        _moves_to_katago({MoveRecord::resign(WHITE), MoveRecord::move(BLACK, 3, 3)}).empty());
}

}  // namespace
}  // namespace jorvo
