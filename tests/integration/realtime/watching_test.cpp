// Watching games through the server: the list of running games, the state a watcher joins
// with, every later move, clock and the end, leaving, and the joins the server turns down.

#include "core/go_game.h"
#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

// Win rates need the referee engine; these tests are about the relay.
class SpectatingTest : public RealtimeTest {
  protected:
    // With win rates switched off, the tests can also expect both forms to stay empty in the list
    // and in the state.
    Json server_config() const override { return {{"spectator_form", false}}; }
};

// Plays the next stone of `game` for the side to move and checks that the opponent has it.
void play(const Pairing& pairing, GoGame& game, Point stone) {
    // The local game mirrors the server's and decides who sends. Both sides are picked before the
    // stone is placed, because placing it passes the turn. A pass sent without play() needs
    // pass_turn() on the mirror, or the next stone would go out from the wrong client.
    auto& mover = game.current_player == BLACK ? *pairing.black : *pairing.white;
    auto& opponent = game.current_player == BLACK ? *pairing.white : *pairing.black;
    ASSERT_TRUE(game.place_stone(stone.x, stone.y).ok);
    mover.send(cloud::move(stone.x, stone.y));
    ASSERT_TRUE(opponent.take("move", [&](const Json& m) {
        return m.value("x", -1) == stone.x && m.value("y", -1) == stone.y;
    }));
}

// Everything the server sent `client` before this point has arrived once the answer is in.
void round_trip(TestClient& client) {
    // An earlier game_list still in the queue would end the wait at once, so callers must have
    // taken theirs before.
    client.send(cloud::list_games());
    ASSERT_TRUE(client.take("game_list"));
}

// Gives a null value when no list arrives or no running game has this black player. Calling
// value() on null throws, so a test that reads a field straight away cannot go on with a missing
// game.
Json game_entry(TestClient& watcher, const std::string& black) {
    watcher.send(cloud::list_games());
    auto list = watcher.take("game_list");
    if (!list) return {};
    for (const auto& entry : list->value("games", Json::array())) {
        if (entry.value("black", "") == black) return entry;
    }
    return {};
}

TEST_F(SpectatingTest, AWatcherWhoJoinsMidGameGetsTheStateAndEveryLaterMoveClockAndTheEnd) {
    auto alice = online("alice", 1700);
    auto bob = online("bob", 1400);
    auto carol = online("carol");
    auto pairing = start_game(*alice, *bob, byoyomi_conditions(300, 20, 3, 6.5));
    ASSERT_TRUE(pairing.black);
    GoGame game;
    play(pairing, game, {3, 3});
    play(pairing, game, {15, 15});
    pairing.black->send(cloud::pass());
    ASSERT_TRUE(pairing.white->take("pass"));
    // The pass was sent by hand, so the mirror is told here; white is then to move.
    game.pass_turn();

    auto entry = game_entry(*carol, pairing.black->handle());
    ASSERT_TRUE(entry.is_object()) << "the running game is not listed";
    EXPECT_EQ(entry.value("white", ""), pairing.white->handle());
    // Two stones and one pass: a pass counts as a move.
    EXPECT_EQ(entry.value("moves", -1), 3);
    EXPECT_EQ(entry.value("type", ""), "normal");
    EXPECT_TRUE(entry.at("black_form").is_null());
    const int no = entry.value("no", -1);

    carol->send(cloud::spectate_join(no));
    auto state_message = carol->take("spectate_state");
    ASSERT_TRUE(state_message);
    auto state = cloud::read_spectate_state(*state_message);
    ASSERT_TRUE(state) << state_message->dump();
    EXPECT_EQ(state->no, no);
    EXPECT_EQ(state->black, pairing.black->handle());
    EXPECT_EQ(state->white, pairing.white->handle());
    // Who plays black is not fixed, so the sum is compared, which is 3100 either way.
    EXPECT_EQ(state->black_elo + state->white_elo, 1700 + 1400);  // the stored ratings
    EXPECT_EQ(state->tc.main_time, 300);
    EXPECT_EQ(state->tc.byo_time, 20);
    EXPECT_EQ(state->tc.byo_periods, 3);
    EXPECT_EQ(state->tc.komi, 6.5);
    ASSERT_EQ(state->moves.size(), 3u);
    EXPECT_TRUE(state->moves[0].black);
    EXPECT_EQ(state->moves[0].type, "move");
    EXPECT_EQ(state->moves[0].x, 3);
    EXPECT_FALSE(state->moves[1].black);
    EXPECT_EQ(state->moves[1].y, 15);
    EXPECT_EQ(state->moves[2].type, "pass");
    EXPECT_TRUE(state->moves[2].black);
    EXPECT_TRUE(state->clk.b && state->clk.w);
    EXPECT_FALSE(state->black_form || state->white_form);

    // Every later move, in order, with the server's clocks; and the clock ticks.
    const std::vector<Point> later = {{16, 3}, {3, 16}, {10, 10}, {9, 9}};
    for (const auto& stone : later) {
        play(pairing, game, stone);
        auto seen = carol->take("move");
        ASSERT_TRUE(seen) << "the watcher missed (" << stone.x << ", " << stone.y << ")";
        EXPECT_EQ(seen->value("x", -1), stone.x);
        EXPECT_EQ(seen->value("y", -1), stone.y);
        EXPECT_TRUE(cloud::read_clock_snapshot(*seen).b);
    }
    EXPECT_TRUE(carol->take("clock"));
    // The three turns before the join and the four stones since.
    EXPECT_EQ(game_entry(*carol, pairing.black->handle()).value("moves", -1), 7);

    // The end: the resignation names who resigned; the game leaves the list.
    pairing.white->send(cloud::resign());
    auto resigned = carol->take("resign");
    ASSERT_TRUE(resigned);
    EXPECT_EQ(resigned->value("from", ""), pairing.white->handle());
    // The watcher's client leaves once the game is over; that is no fault.
    carol->send(cloud::spectate_leave());
    EXPECT_FALSE(game_entry(*carol, pairing.black->handle()).is_object());
}

TEST_F(SpectatingTest, LeavingStopsTheFeedAndTwoPassesReachTheWatchersThatStay) {
    auto alice = online("alice");
    auto bob = online("bob");
    auto carol = online("carol");
    auto dave = online("dave");
    auto pairing = start_game(*alice, *bob, fischer_conditions(300, 10));
    ASSERT_TRUE(pairing.black);
    const int no = game_entry(*carol, pairing.black->handle()).value("no", -1);
    // Both take their state before any stone is played, so each later move has to reach them
    // through the feed.
    for (auto* watcher : {carol.get(), dave.get()}) {
        watcher->send(cloud::spectate_join(no));
        auto state = watcher->take("spectate_state");
        ASSERT_TRUE(state && state->value("ok", false));
        EXPECT_EQ(state->at("tc").value("time_control", ""), "fischer");
        EXPECT_EQ(state->at("tc").value("fischer_increment", 0), 10);
    }
    GoGame game;
    play(pairing, game, {4, 4});
    // Shows that the feed worked for carol too, so that her silence later can only come from
    // leaving.
    ASSERT_TRUE(carol->take("move") && dave->take("move"));

    carol->send(cloud::spectate_leave());
    // The answer to this request comes after the server has dealt with the leave, so clear() then
    // removes whatever was sent to her while she still watched.
    round_trip(*carol);
    carol->clear();
    play(pairing, game, {14, 14});
    // White has just played, so it is black's turn; the two passes in a row end the game. The
    // mirror is left behind, as no stone follows.
    pairing.black->send(cloud::pass());
    ASSERT_TRUE(pairing.white->take("pass"));
    pairing.white->send(cloud::pass());
    ASSERT_TRUE(pairing.black->take("game_end"));

    ASSERT_TRUE(dave->take("move"));
    // Each take() uses up one message, so both passes must have arrived separately.
    ASSERT_TRUE(dave->take("pass"));
    ASSERT_TRUE(dave->take("pass"));
    EXPECT_TRUE(dave->take("game_end"));
    // Without this wait an empty queue might only mean that the messages were still on their way.
    round_trip(*carol);
    EXPECT_FALSE(carol->holds("move") || carol->holds("pass") || carol->holds("game_end"))
        << "a watcher who left still hears the game";
}

TEST_F(SpectatingTest, AWatcherBackFromALostConnectionGetsTheWholeGameAgainAndFollowsOn) {
    auto alice = online("alice");
    auto bob = online("bob");
    // The account is kept apart from the client, so that a second client can come back as the same
    // user.
    auto carol_account = user("carol");
    auto carol = client_for(carol_account);
    carol->connect();
    ASSERT_TRUE(carol->wait_connected());
    auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5));
    ASSERT_TRUE(pairing.black);
    const int no = game_entry(*carol, pairing.black->handle()).value("no", -1);
    carol->send(cloud::spectate_join(no));
    ASSERT_TRUE(carol->take("spectate_state"));
    GoGame game;
    play(pairing, game, {3, 3});
    ASSERT_TRUE(carol->take("move"));

    carol->disconnect();
    carol.reset();
    play(pairing, game, {15, 15});  // missed by the watcher
    auto back = client_for(carol_account);
    back->connect();
    ASSERT_TRUE(back->wait_connected());
    // The new client sends no spectate_join: the server still knows the account as a watcher and
    // sends the state by itself.
    auto state = back->take("spectate_state");
    ASSERT_TRUE(state) << "the returning watcher was not brought up to date";
    const auto read = cloud::read_spectate_state(*state);
    ASSERT_TRUE(read);
    // Two moves, the one seen before the loss and the one missed, so the state is the whole game
    // and not just the gap.
    ASSERT_EQ(read->moves.size(), 2u);
    EXPECT_EQ(read->moves[1].x, 15);
    play(pairing, game, {9, 9});
    auto next = back->take("move");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->value("x", -1), 9);
}

TEST_F(SpectatingTest, JoinsOfGamesThatDoNotRunOrByAPlayerAreTurnedDown) {
    auto alice = online("alice");
    auto bob = online("bob");
    auto carol = online("carol");
    carol->send(cloud::spectate_join(4711));
    auto missing = carol->take("spectate_state");
    ASSERT_TRUE(missing);
    // A refusal uses the same message type as a state. The default of true makes an answer without
    // the flag fail the check.
    EXPECT_FALSE(missing->value("ok", true));

    auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5));
    ASSERT_TRUE(pairing.black);
    const int no = game_entry(*carol, pairing.black->handle()).value("no", -1);
    // With the fallback of -1 the join below would be refused merely because no such game exists,
    // and the rule about players would go untested.
    ASSERT_GE(no, 0);
    pairing.black->send(cloud::spectate_join(no));
    auto own = pairing.black->take("spectate_state");
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->value("ok", true)) << "a player may not watch";

    // A watcher who sits down to play stops watching.
    carol->send(cloud::spectate_join(no));
    ASSERT_TRUE(carol->take("spectate_state"));
    auto dave = online("dave");
    // Carol now has a game of her own, while the first one between alice and bob goes on.
    auto second = start_game(*carol, *dave, byoyomi_conditions(600, 30, 5));
    ASSERT_TRUE(second.black);
    GoGame game;
    play(pairing, game, {2, 2});
    round_trip(*carol);
    // No stone has been played in carol's own game, so any move she holds would come from the one
    // she watched.
    EXPECT_FALSE(carol->holds("move")) << "a player still hears the game it watched";
}

}  // namespace
}  // namespace jorvo::test
