// "game_resume": the whole running game for a player who logs in again. The reader must rebuild
// exactly the game the server sent, or refuse it.

#include <gtest/gtest.h>

#include "net/cloud_messages.h"

namespace jorvo::net::cloud {
namespace {

// Exercises the writer and the reader of one message, feeding the reader either the writer's own
// output or hand-written JSON that goes through this helper. The reader returns an optional:
// absent fields take defaults, while a missing opponent or a bad move list makes it empty. Text
// that does not parse fails the test here, because the empty object returned in its place has no
// opponent and could pass for a proper refusal.
Json parsed(const char* text) {
    auto message = parse(text);
    EXPECT_TRUE(message) << text;
    return message.value_or(Json::object());
}

TEST(GameResumeMessage, WhatTheServerWritesReadsBackTheSame) {
    const MatchSettings terms{300, 0, 0, 6.5, "fischer", 10};
    // The points (18, 0) and (0, 18) use both edges of the board and would expose swapped
    // coordinates; the pass has none to carry.
    const MoveHistory moves = {MoveRecord::move(BLACK, 3, 3), MoveRecord::pass(WHITE),
                               MoveRecord::move(BLACK, 18, 0), MoveRecord::move(WHITE, 0, 18)};
    ClockState black{250, 0, 0, false};
    ClockState white{288, 0, 0, false};
    const auto sent = game_resume("相手", false, "1級(中)", 1480, terms, moves,
                                  clock_snapshot(black, white), true, true);
    EXPECT_EQ(message_type(sent), "game_resume");
    // Goes through the serialized text, not just the object, so the names and numbers must survive
    // the wire form too.
    auto back = read_game_resume(parse(serialize(sent)).value());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->opponent, "相手");
    EXPECT_FALSE(back->you_are_black);
    EXPECT_EQ(back->rank, "1級(中)");
    EXPECT_DOUBLE_EQ(back->elo, 1480);
    EXPECT_EQ(back->tc, terms);
    EXPECT_EQ(back->moves, moves);
    ASSERT_TRUE(back->clk.b && back->clk.w);
    EXPECT_EQ(back->clk.b->remaining, 250);
    EXPECT_EQ(back->clk.w->remaining, 288);
    EXPECT_TRUE(back->black_to_move);
    EXPECT_TRUE(back->tournament);
}

TEST(GameResumeMessage, ARobotGameNamesTheRobotsStrength) {
    auto robot = read_game_resume(parsed(R"({"opponent": "AIロボ初段", "is_bot": true,
        "offloaded": false, "rated": false, "bot_visits": 200, "bot_human_profile": "rank_1d",
        "bot_human_lambda": 5.5})"));
    ASSERT_TRUE(robot);
    EXPECT_TRUE(robot->is_bot);
    EXPECT_FALSE(robot->offloaded);
    EXPECT_FALSE(robot->rated);
    EXPECT_EQ(robot->bot_visits, 200);
    // The message has no fallback count of its own, so the reader must copy the 200 from
    // bot_visits.
    EXPECT_EQ(robot->bot_fallback_visits, 200) << "the fallback follows the visits";
    EXPECT_EQ(robot->bot_human_profile, "rank_1d");
    EXPECT_DOUBLE_EQ(robot->bot_human_lambda, 5.5);
}

TEST(GameResumeMessage, AResignationEndsTheWrittenMoves) {
    // Writing stops at the resignation, so the later move at (4, 4) is left out as well and one
    // entry of three remains. The reader refuses a "resign" entry, so writing one would make the
    // game unreadable.
    const MoveHistory moves = {MoveRecord::move(BLACK, 3, 3), MoveRecord::resign(WHITE),
                               MoveRecord::move(BLACK, 4, 4)};
    const auto sent =
        game_resume("bob", true, "", 0, MatchSettings{}, moves, Json::object(), false, false);
    ASSERT_EQ(sent["moves"].size(), 1u);
    EXPECT_EQ(sent["moves"][0]["color"], "black");
}

TEST(GameResumeMessage, MissingFieldsTakeTheirDefaults) {
    auto bare = read_game_resume(parsed(R"({"type": "game_resume", "opponent": "bob"})"));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->you_are_black);
    EXPECT_EQ(bare->rank, "");
    EXPECT_EQ(bare->elo, 0);
    EXPECT_EQ(bare->tc, MatchSettings{});
    EXPECT_TRUE(bare->moves.empty());
    EXPECT_FALSE(bare->clk.b || bare->clk.w);
    // With no moves and no `to_move`, Black begins.
    EXPECT_TRUE(bare->black_to_move);
    EXPECT_FALSE(bare->tournament);
    EXPECT_FALSE(bare->is_bot) << "a game between people taken for a robot game";
    EXPECT_FALSE(bare->offloaded);

    // Any colour word but "black" is White, as in "match_accepted"; without `to_move` the side
    // after the last move is to move.
    auto upper = read_game_resume(parsed(R"({"opponent": "bob", "your_color": "BLACK",
        "moves": [{"type": "move", "color": "black", "x": 3, "y": 3}],
        "tc": {"main_time": 60, "komi": "x"}})"));
    ASSERT_TRUE(upper);
    EXPECT_FALSE(upper->you_are_black);
    // The only move is Black's, so White is next.
    EXPECT_FALSE(upper->black_to_move);
    EXPECT_EQ(upper->tc.main_time, 60);
    // A komi that is not a number falls back to 7.5 on its own; the main time of 60 beside it is
    // kept.
    EXPECT_DOUBLE_EQ(upper->tc.komi, 7.5);
    EXPECT_EQ(upper->tc.byo_periods, 5);
}

TEST(GameResumeMessage, AGameThatCannotBeRebuiltExactlyIsRefused) {
    // Coordinates must be whole numbers from 0 to 18, so 19, -1 and 2.5 all fail. A move's colour
    // is stricter than `your_color`: "red" is refused here, not read as White. One bad entry
    // refuses the whole message, since leaving it out would yield a different game.
    const char* refused[] = {
        R"({"type": "game_resume"})",
        R"({"opponent": ""})",
        R"({"opponent": "bob", "moves": {"type": "pass", "color": "black"}})",
        R"({"opponent": "bob", "moves": [{"type": "move", "color": "black", "x": 3}]})",
        R"({"opponent": "bob", "moves": [{"type": "move", "color": "black", "x": 19, "y": 0}]})",
        R"({"opponent": "bob", "moves": [{"type": "move", "color": "black", "x": -1, "y": 0}]})",
        R"({"opponent": "bob", "moves": [{"type": "move", "color": "black", "x": 2.5, "y": 0}]})",
        R"({"opponent": "bob", "moves": [{"type": "move", "color": "red", "x": 3, "y": 3}]})",
        R"({"opponent": "bob", "moves": [{"type": "pass"}]})",
        R"({"opponent": "bob", "moves": [{"type": "resign", "color": "white"}]})",
        R"({"opponent": "bob", "moves": ["pass"]})",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(read_game_resume(parsed(text))) << text;
    }
    // A top level that is not an object must give an empty result, not an exception.
    EXPECT_FALSE(read_game_resume(Json::array({1, 2})));
}

}  // namespace
}  // namespace jorvo::net::cloud
