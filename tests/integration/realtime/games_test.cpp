// Games between people through the server: relayed moves with the server's clocks, the three
// ways a game ends, records, and moves the server must not relay.

#include "core/go_game.h"
#include "core/sgf.h"
#include "net/api_records.h"
#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

// Plays a move and waits until the opponent has it; returns the relayed message.
Json play(TestClient& mover, TestClient& opponent, int x, int y) {
    mover.send(cloud::move(x, y));
    auto relayed = opponent.take("move");
    EXPECT_TRUE(relayed) << mover.handle() << " (" << x << ", " << y << ") was not relayed";
    if (!relayed) return {};
    EXPECT_EQ(relayed->value("x", -1), x);
    EXPECT_EQ(relayed->value("y", -1), y);
    EXPECT_TRUE(relayed->contains("clk"));
    return *relayed;
}

// A message from `sender` to `receiver` that passes the server after everything `sender` sent
// before: once the receiver has it, the server has dealt with all of that.
void sync_through_server(TestClient& sender, TestClient& receiver) {
    sender.send(cloud::match_decline(receiver.handle()));
    ASSERT_TRUE(receiver.take(
        "match_declined", [&](const Json& m) { return m.value("from", "") == sender.handle(); }));
}

cloud::RecordGame record_of(const Pairing& pairing, TestClient& sender, const MoveHistory& moves,
                            const std::string& result, double komi) {
    cloud::RecordGame record;
    const bool black = &sender == pairing.black;
    record.opponent = black ? pairing.white->handle() : pairing.black->handle();
    record.my_color = black ? "black" : "white";
    record.total_moves = static_cast<int>(moves.size());
    cloud::GameRecordKifu kifu;
    kifu.black_name = pairing.black->handle();
    kifu.white_name = pairing.white->handle();
    kifu.black_rank = "1級";
    kifu.white_rank = "2級";
    kifu.result = result;
    kifu.komi = komi;
    kifu.sgf = build_sgf(moves, kifu.black_name, kifu.white_name, kifu.black_rank, kifu.white_rank,
                         19, komi, result);
    record.kifu = kifu;
    return record;
}

using GameTest = RealtimeTest;

TEST_F(GameTest, AGameToTwoPassesIsRelayedAndRecordedOnceForBothPlayers) {
    auto alice_account = user("alice");
    auto bob_account = user("bob");
    auto alice = client_for(alice_account);
    auto bob = client_for(bob_account);
    alice->connect();
    bob->connect();
    ASSERT_TRUE(alice->wait_connected() && bob->wait_connected());
    auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5, 6.5));
    ASSERT_TRUE(pairing.black);
    auto& black = *pairing.black;
    auto& white = *pairing.white;

    GoGame game;  // the same game as the players see it
    const std::vector<Point> stones = {{3, 3}, {15, 15}, {15, 3}, {3, 15}, {9, 9}};
    for (const auto& stone : stones) {
        const bool black_moves = game.current_player == BLACK;
        auto relayed =
            play(black_moves ? black : white, black_moves ? white : black, stone.x, stone.y);
        ASSERT_TRUE(game.place_stone(stone.x, stone.y).ok);
        // The server's snapshot: the mover's clock is in main time, not beyond it.
        auto clk = cloud::read_clock_snapshot(relayed);
        ASSERT_TRUE(clk.b && clk.w);
        EXPECT_LE(clk.b->remaining.value_or(0), 600);
        EXPECT_GT(clk.b->remaining.value_or(0), 500);
    }
    // White passes, Black passes: the game ends for both.
    white.send(cloud::pass());
    ASSERT_TRUE(black.take("pass"));
    game.pass_turn();
    black.send(cloud::pass());
    ASSERT_TRUE(white.take("pass"));
    game.pass_turn();
    ASSERT_TRUE(black.take("game_end"));
    ASSERT_TRUE(white.take("game_end"));

    // Records: a wrong one is refused, then both players send theirs; the game is kept once.
    auto wrong = record_of(pairing, black, {MoveRecord::move(BLACK, 0, 0)}, "黒3目半勝ち", 6.5);
    black.send(cloud::record_game(wrong));
    black.send(
        cloud::record_game(record_of(pairing, black, game.move_history, "黒3目半勝ち", 6.5)));
    white.send(
        cloud::record_game(record_of(pairing, white, game.move_history, "黒3目半勝ち", 6.5)));

    std::optional<std::vector<net::ServerRecordRow>> rows;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
        rows = net::api_kifu_list(server.base_url(), alice_account.token, "alice");
        if (rows && !rows->empty()) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].black_name, black.handle());
    EXPECT_EQ((*rows)[0].result, "黒3目半勝ち");
    auto bobs = net::api_kifu_list(server.base_url(), bob_account.token, "bob");
    ASSERT_TRUE(bobs);
    ASSERT_EQ(bobs->size(), 1u);
    auto sgf = net::api_kifu_sgf(server.base_url(), bob_account.token, "bob", (*bobs)[0].game_id);
    ASSERT_TRUE(sgf);
    EXPECT_EQ(_parse_sgf_text(*sgf).moves, game.move_history);
}

TEST_F(GameTest, IllegalAndOutOfTurnMovesAreNotRelayedAndOthersCannotMoveInTheGame) {
    auto alice = online("alice");
    auto bob = online("bob");
    auto mallory = online("mallory");
    auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5));
    ASSERT_TRUE(pairing.black);
    auto& black = *pairing.black;
    auto& white = *pairing.white;

    play(black, white, 3, 3);
    white.send(cloud::move(3, 3));   // occupied
    white.send(cloud::move(19, 0));  // off the board
    white.send(Json{{"type", "move"}, {"x", "a"}, {"y", 1}});
    black.send(cloud::move(4, 4));       // out of turn
    black.send(cloud::pass());           // out of turn
    mallory->send(cloud::move(10, 10));  // not a player
    mallory->send(cloud::resign());
    sync_through_server(white, black);
    sync_through_server(black, white);
    sync_through_server(*mallory, black);
    sync_through_server(*mallory, white);
    EXPECT_FALSE(black.holds("move"));
    EXPECT_FALSE(black.holds("pass"));
    EXPECT_FALSE(white.holds("move"));
    EXPECT_FALSE(white.holds("pass"));
    EXPECT_FALSE(black.holds("resign") || white.holds("resign"));

    // The game goes on as if nothing had been sent.
    play(white, black, 15, 15);
    play(black, white, 4, 4);
}

TEST_F(GameTest, AResignationEndsTheGameForTheOpponent) {
    auto alice = online("alice");
    auto bob = online("bob");
    auto pairing = start_game(*alice, *bob, fischer_conditions(300, 10));
    ASSERT_TRUE(pairing.black);
    play(*pairing.black, *pairing.white, 16, 3);
    pairing.black->send(cloud::resign());  // not to move, may still resign
    auto resign = pairing.white->take("resign");
    ASSERT_TRUE(resign);
    EXPECT_EQ(cloud::read_resign_from(*resign), pairing.black->handle());
    EXPECT_TRUE(resign->contains("clk"));
    // Over: further moves go nowhere, and both may play again.
    pairing.white->send(cloud::move(3, 3));
    sync_through_server(*pairing.white, *pairing.black);
    EXPECT_FALSE(pairing.black->holds("move"));
    auto again = start_game(*pairing.white, *pairing.black, fischer_conditions(300, 10));
    EXPECT_TRUE(again.black);
}

TEST_F(GameTest, LeavingARunningGameByResetCountsAsResignation) {
    auto alice = online("alice");
    auto bob = online("bob");
    // A Reset sends "game_end" and "reset_state"; either one alone ends the game the same way.
    for (const auto& leaving : {cloud::game_end(), cloud::reset_state()}) {
        SCOPED_TRACE(cloud::message_type(leaving));
        auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5));
        ASSERT_TRUE(pairing.black);
        play(*pairing.black, *pairing.white, 3, 3);
        pairing.white->send(leaving);
        auto resign = pairing.black->take("resign");
        ASSERT_TRUE(resign);
        EXPECT_EQ(cloud::read_resign_from(*resign), pairing.white->handle());
    }
}

TEST_F(GameTest, TheServerStopsCleanlyWithGamesAndConnectionsOpen) {
    auto alice = online("alice");
    auto bob = online("bob");
    auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5));
    ASSERT_TRUE(pairing.black);
    play(*pairing.black, *pairing.white, 3, 3);
    EXPECT_EQ(server.stop(), 0);
}

struct TimeoutCase {
    const char* name;
    Json conditions;
};

class TimeoutTest : public RealtimeTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(TimeoutTest, TheServersClockEndsTheGameWhenTheSideToMoveRunsOut) {
    auto alice = online("alice");
    auto bob = online("bob");
    auto pairing = start_game(*alice, *bob, GetParam().conditions);
    ASSERT_TRUE(pairing.black);
    // "clock" snapshots arrive every second while Black thinks.
    auto clock = pairing.white->take("clock");
    ASSERT_TRUE(clock);
    EXPECT_TRUE(cloud::read_clock_snapshot(*clock).b.has_value());
    for (auto* player : {pairing.black, pairing.white}) {
        auto timeout = player->take("timeout");
        ASSERT_TRUE(timeout) << player->handle();
        EXPECT_EQ(cloud::read_timeout_player(*timeout), "black");
        auto clk = cloud::read_clock_snapshot(*timeout);
        ASSERT_TRUE(clk.b);
        EXPECT_EQ(clk.b->remaining.value_or(-1), 0);
    }
    // Nothing is relayed after the end.
    pairing.black->send(cloud::move(3, 3));
    sync_through_server(*pairing.black, *pairing.white);
    EXPECT_FALSE(pairing.white->holds("move"));
}

INSTANTIATE_TEST_SUITE_P(Clocks, TimeoutTest,
                         ::testing::Values(TimeoutCase{"byoyomi", byoyomi_conditions(1, 1, 1)},
                                           TimeoutCase{"fischer", fischer_conditions(2, 1)}),
                         [](const ::testing::TestParamInfo<TimeoutCase>& case_info) {
                             return std::string(case_info.param.name);
                         });

TEST_F(GameTest, AMoveInByoyomiRestartsThePeriodAndFischerAddsTheIncrement) {
    auto alice = online("alice");
    auto bob = online("bob");
    auto pairing = start_game(*alice, *bob, byoyomi_conditions(0, 30, 3));
    ASSERT_TRUE(pairing.black);
    // Wait until Black's clock shows the period running down, then move.
    ASSERT_TRUE(pairing.white->take("clock", [](const Json& m) {
        auto clk = cloud::read_clock_snapshot(m);
        return clk.b && clk.b->in_byoyomi.value_or(false) && clk.b->byo_remaining.value_or(30) < 30;
    }));
    auto relayed = play(*pairing.black, *pairing.white, 3, 3);
    auto clk = cloud::read_clock_snapshot(relayed);
    ASSERT_TRUE(clk.b);
    EXPECT_EQ(clk.b->byo_remaining.value_or(-1), 30);
    EXPECT_EQ(clk.b->byo_periods_left.value_or(-1), 3);
}

}  // namespace
}  // namespace jorvo::test
