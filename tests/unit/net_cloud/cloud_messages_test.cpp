/*
 * Checks the JSON messages exchanged with the game server in both directions. Writers build a
 * message, serialize() turns it into text, parse() turns text back into an object, and the readers
 * fill plain structs from it. Some tests send a struct through the whole round trip; others feed
 * hand-written JSON to a reader to fix what happens to missing, null or mistyped fields. Depending
 * on the message, a reader fills in a default, skips the bad entry or returns an empty optional.
 */
#include "net/cloud_messages.h"

#include <gtest/gtest.h>

namespace jorvo::net::cloud {
namespace {

// Returns a value, so it cannot use ASSERT, which needs a void function. On unreadable text it
// records a failure and hands back an empty object, so the caller never dereferences an empty
// result.
Json parsed(const char* text) {
    auto message = parse(text);
    EXPECT_TRUE(message) << text;
    return message.value_or(Json::object());
}

TEST(CloudFraming, NonAsciiTravelsUnescapedAndBadFramesAreRefused) {
    auto text = serialize(match_accept("碁打ち", "1級", 1500));
    EXPECT_NE(text.find("碁打ち"), std::string::npos);
    EXPECT_EQ(text.find("\\u"), std::string::npos);
    EXPECT_FALSE(parse("not json"));
    // Valid JSON is not enough: a frame must hold an object, so an array is refused.
    EXPECT_FALSE(parse("[1,2]"));
    // A type that is not a string reads as the empty string and does not throw.
    EXPECT_EQ(message_type(parsed(R"({"type": 3})")), "");
    // Broken UTF-8 from a handle must not make the sender throw.
    EXPECT_NO_THROW(serialize(match_decline(std::string("\xff\xfe"))));
}

TEST(CloudMessages, OfferMissingFieldsTakeTheirDefaults) {
    auto offer = read_match_offer(parsed(R"({"type": "match_offer"})"));
    EXPECT_EQ(offer.from, "");
    EXPECT_EQ(offer.elo, 0);
    EXPECT_EQ(offer.conditions.main_time, 600);
    EXPECT_EQ(offer.conditions.byo_time, 30);
    EXPECT_EQ(offer.conditions.byo_periods, 5);
    EXPECT_DOUBLE_EQ(offer.conditions.komi, 7.5);
    EXPECT_EQ(offer.conditions.time_control, "byoyomi");
    EXPECT_EQ(offer.conditions.fischer_increment, 0);

    // The order is main time, byo time, byo periods, komi, time control, Fischer increment. The
    // zeros must survive the trip and not be replaced by the defaults 30 and 5.
    MatchSettings fischer{300, 0, 0, 6.5, "fischer", 10};
    MatchOffer sent{"alice", "2段", 1720, fischer};
    auto back = read_match_offer(parse(serialize(match_offer(sent))).value());
    EXPECT_EQ(back.from, "alice");
    EXPECT_EQ(back.rank, "2段");
    EXPECT_EQ(back.conditions, fischer);
}

// The colour must be exactly "black"; "BLACK" or no colour at all makes the reader White. When
// both names are present, opponent wins over from, so the third row gives carol.
TEST(CloudMessages, MatchAcceptedColourOpponentAndRobotDefaults) {
    struct Case {
        const char* text;
        const char* opponent;
        bool black;
    } cases[] = {
        {R"({"type":"match_accepted","from":"bob","your_color":"black"})", "bob", true},
        {R"({"type":"match_accepted","from":"bob","your_color":"BLACK"})", "bob", false},
        {R"({"type":"match_started","opponent":"carol","from":"x"})", "carol", false},
    };
    for (const auto& c : cases) {
        auto accepted = read_match_accepted(parsed(c.text));
        EXPECT_EQ(accepted.opponent, c.opponent) << c.text;
        EXPECT_EQ(accepted.you_are_black, c.black) << c.text;
    }
    auto robot = read_match_accepted(parsed(R"({"type":"match_accepted","bot_visits":200})"));
    EXPECT_FALSE(robot.is_bot);
    // With no fallback field of its own in the message, the fallback takes the value of
    // bot_visits, here 200.
    EXPECT_EQ(robot.bot_fallback_visits, 200);
    EXPECT_EQ(robot.bot_human_lambda, 100000000);
    EXPECT_FALSE(robot.self_visits);
    EXPECT_EQ(read_match_accepted(parsed(R"({"type":"match_accepted"})")).bot_visits, 50);
}

TEST(CloudMessages, ClockSnapshotRoundTripAndPartialMembers) {
    ClockState black{100, 0, 5, false}, white{0, 17, 2, true};
    auto snapshot = read_clock_snapshot(relayed_move(3, 4, clock_snapshot(black, white)));
    ASSERT_TRUE(snapshot.b && snapshot.w);
    EXPECT_EQ(snapshot.b->remaining, 100);
    EXPECT_EQ(snapshot.w->byo_remaining, 17);
    EXPECT_EQ(snapshot.w->in_byoyomi, true);

    // The sides are read independently: a number in place of White's clock leaves White empty,
    // while Black keeps its 5 seconds and takes false for the missing flag.
    auto partial = read_clock_snapshot(parsed(R"({"clk":{"b":{"remaining":5},"w":3}})"));
    ASSERT_TRUE(partial.b);
    EXPECT_EQ(partial.b->remaining, 5);
    EXPECT_FALSE(partial.b->in_byoyomi);
    EXPECT_FALSE(partial.w);
    // This reader turns missing coordinates into 0,0, which is also a real point.
    // read_board_point() refuses such a message instead.
    auto moved = read_move(parsed(R"({"type":"move"})"));
    EXPECT_EQ(moved.x, 0);
    EXPECT_EQ(moved.y, 0);
}

// Zero is treated like a missing value, so a sender cannot announce a grace time of none; 45
// passes through unchanged.
TEST(CloudMessages, GraceDefaultsToSixtyWhenMissingNullOrZero) {
    EXPECT_EQ(read_grace_sec(parsed(R"({})")), 60);
    EXPECT_EQ(read_grace_sec(parsed(R"({"grace_sec":null})")), 60);
    EXPECT_EQ(read_grace_sec(parsed(R"({"grace_sec":0})")), 60);
    EXPECT_EQ(read_grace_sec(opponent_disconnected(45)), 45);
}

// Without "ok" set to true there is no state at all, whatever other fields are present.
TEST(CloudMessages, SpectateStateTermsDefaults) {
    EXPECT_FALSE(read_spectate_state(parsed(R"({"type":"spectate_state"})")));
    EXPECT_FALSE(read_spectate_state(parsed(R"({"ok":false,"no":1})")));

    auto state = read_spectate_state(parsed(
        R"({"ok":true,"no":4,"black":"a","white":"b","tc":{"main_time":0,"byo_periods":0},
            "moves":[{"type":"move","from":"a","x":3,"y":3},{"type":"pass","from":"b"}],
            "black_form":55.5,"white_form":null})"));
    ASSERT_TRUE(state);
    // A main time of 0 is kept, but 0 periods become 3. The defaults also differ from those of a
    // match offer, which has 5 periods and an increment of 0 where this reader takes 3 and 10.
    EXPECT_EQ(state->tc.main_time, 0);
    EXPECT_EQ(state->tc.byo_periods, 3);
    EXPECT_EQ(state->tc.byo_time, 30);
    EXPECT_EQ(state->tc.fischer_increment, 10);
    ASSERT_EQ(state->moves.size(), 2u);
    // The colour comes from comparing the sender with the two player names: a is Black here, so
    // b's pass is White's.
    EXPECT_TRUE(state->moves[0].black);
    EXPECT_FALSE(state->moves[1].black);
    EXPECT_EQ(state->moves[1].type, "pass");
    EXPECT_EQ(state->black_form, 55.5);
    EXPECT_FALSE(state->white_form);

    auto unreadable = read_spectate_state(
        parsed(R"({"ok":true,"tc":{"main_time":120,"komi":"abc","time_control":"fischer"}})"));
    ASSERT_TRUE(unreadable);
    // One unreadable number resets the numbers together: komi "abc" also turns the readable main
    // time of 120 into 600. The time control is text and is kept. A number written as text, as in
    // the next case, still converts.
    EXPECT_EQ(unreadable->tc.main_time, 600);
    EXPECT_DOUBLE_EQ(unreadable->tc.komi, 7.5);
    EXPECT_EQ(unreadable->tc.time_control, "fischer");
    auto texts = read_spectate_state(parsed(R"({"ok":true,"tc":{"main_time":"120"}})"));
    EXPECT_EQ(texts->tc.main_time, 120);
}

TEST(CloudMessages, BotConditionsByTimeControl) {
    MatchSettings byoyomi{1200, 30, 3, 6.5, "byoyomi", 0};
    auto sent = set_bot_conditions(byoyomi);
    EXPECT_EQ(sent["main_time"], 1200);
    EXPECT_EQ(sent["byo_periods"], 3);
    MatchSettings fischer{300, 0, 0, 6.5, "fischer", 10};
    // For Fischer only the time control is sent; the main time of 300 and the increment of 10 are
    // left out.
    EXPECT_EQ(set_bot_conditions(fischer),
              (Json{{"type", "set_bot_conditions"}, {"time_control", "fischer"}}));
}

TEST(CloudMessages, RecordGameRoundTripAndRefusals) {
    RecordGame record;
    record.opponent = "alice";
    record.my_color = "white";
    record.result_for_me = "中押し負け";
    record.result_for_opponent = "中押し勝ち";
    record.total_moves = 42;
    record.kifu = GameRecordKifu{"alice", "1級", "bob", "2級", "黒中押し勝ち", 6.5, "(;GM[1])"};
    auto back = read_record_game(parse(serialize(record_game(record))).value());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->my_color, "white");
    EXPECT_EQ(back->total_moves, 42);
    ASSERT_TRUE(back->kifu);
    EXPECT_EQ(back->kifu->sgf, "(;GM[1])");
    EXPECT_DOUBLE_EQ(back->kifu->komi, 6.5);

    record.kifu.reset();
    // The reader also takes the built object directly, without a trip through text. A record
    // without a kifu is valid and comes back without one.
    auto without = read_record_game(record_game(record));
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->kifu);

    EXPECT_FALSE(read_record_game(parsed(R"({"my_color":"red"})")));
    // A malformed kifu refuses the whole record and is not merely dropped, unlike a missing one.
    EXPECT_FALSE(read_record_game(parsed(R"({"my_color":"black","kifu":{"sgf":7}})")));
}

// Both coordinates run from 0 to 18. Fractions, numbers written as text and a missing coordinate
// are refused, not rounded, converted or filled in.
TEST(CloudMessages, BoardPointsMustBeIntegersOnTheBoard) {
    EXPECT_EQ(read_board_point(move(0, 18)), (Point{0, 18}));
    for (const char* text : {R"({"x":19,"y":0})", R"({"x":-1,"y":0})", R"({"x":1.5,"y":0})",
                             R"({"x":"1","y":0})", R"({"x":1})"}) {
        EXPECT_FALSE(read_board_point(parsed(text))) << text;
    }
}

TEST(CloudMessages, ListsSkipBadEntries) {
    auto users = read_online_list(online_list({{"a", false, "1級"}, {"AIロボ", true, "3段"}}));
    ASSERT_EQ(users.size(), 2u);
    EXPECT_TRUE(users[1].is_bot);
    EXPECT_TRUE(read_online_list(parsed(R"({"users":"x"})")).empty());

    // Of the three users only b survives, since the first has no handle and the last is not an
    // object. In left only strings count, so 4 and null are skipped.
    auto change = read_online_change(
        parsed(R"({"type":"online_change","users":[{"rank":"1級"},{"handle":"b","rank":"2級"},3],
                   "left":["c",4,null]})"));
    ASSERT_EQ(change.users.size(), 1u);
    EXPECT_EQ(change.users[0].handle, "b");
    EXPECT_EQ(change.left, std::vector<std::string>{"c"});
    EXPECT_TRUE(read_online_change(parsed(R"({"type":"online_change"})")).empty());

    auto games = read_game_list(parsed(
        R"({"games":[7,{"no":2,"black":"a","white":"b","moves":30,"type":"tournament",
                         "black_form":null,"white_form":40}]})"));
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].no, 2);
    EXPECT_TRUE(games[0].tournament);
    EXPECT_FALSE(games[0].black_form);
    EXPECT_EQ(games[0].white_form, 40);
}

TEST(CloudMessages, TurnMessagesWrittenAsTextAreTheSameObjects) {
    const Json clk = clock_snapshot({59, 30, 5, false}, {0, 17, 2, true});
    const auto clk_text = serialize(clk);
    // These writers paste an already serialized clock into the text. Comparing parsed objects
    // ignores spacing and key order, so only the content has to match.
    EXPECT_EQ(parse(relayed_move_text(3, 15, clk_text)), relayed_move(3, 15, clk));
    EXPECT_EQ(parse(relayed_pass_text(clk_text)), relayed_pass(clk));
    EXPECT_EQ(parse(clock_notice_text(clk_text)), clock_notice(clk));
}

TEST(CloudMessages, AnOnlineChangeTurnsTheKeptListIntoTheNewOne) {
    std::vector<OnlineUser> list = {{"a", false, "1級"}, {"b", false, "2級"}, {"c", true, "3段"}};
    OnlineChange change;
    change.users = {{"b", false, "1段"}, {"d", false, "5級"}};
    change.left = {"a", "nobody"};
    // a leaves, b gets its new rank in its old place, c is untouched and d is added at the end,
    // giving b, c, d. The unknown name in left is ignored.
    apply_online_change(list, read_online_change(parsed(serialize(online_change(change)).c_str())));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].handle, "b");
    EXPECT_EQ(list[0].rank, "1段");
    EXPECT_EQ(list[1].handle, "c");
    EXPECT_TRUE(list[1].is_bot);
    EXPECT_EQ(list[2].handle, "d");
    // Applying it again changes nothing.
    apply_online_change(list, change);
    EXPECT_EQ(list.size(), 3u);
}

}  // namespace
}  // namespace jorvo::net::cloud
