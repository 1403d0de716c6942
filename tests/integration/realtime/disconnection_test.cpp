// A player who loses the connection during a game: the seat is held for the grace period while
// the clocks run on; a player who stays away loses, and the server keeps the game's record.

#include <thread>

#include "core/go_game.h"
#include "core/ratings.h"
#include "core/sgf.h"
#include "net/api_records.h"
#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

class DisconnectionTest : public RealtimeTest {
  protected:
    Json server_config() const override { return {{"grace_sec", 30}}; }
};

TEST_F(DisconnectionTest, APlayerWhoComesBackInsideTheGraceContinuesTheGame) {
    auto alice_account = user("alice");
    auto alice = client_for(alice_account);
    alice->connect();
    ASSERT_TRUE(alice->wait_connected());
    auto bob = online("bob");
    auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5));
    ASSERT_TRUE(pairing.black);
    TestClient& other = pairing.black == alice.get() ? *pairing.white : *pairing.black;

    alice->disconnect();
    auto notice = other.take("opponent_disconnected");
    ASSERT_TRUE(notice);
    EXPECT_EQ(cloud::read_grace_sec(*notice), 30);
    // The clocks keep running while the seat is empty.
    other.clear();
    ASSERT_TRUE(other.take("clock"));

    auto back = client_for(alice_account);
    back->connect();
    ASSERT_TRUE(back->wait_connected());
    EXPECT_TRUE(other.take("opponent_reconnected"));

    // The game goes on where it was: Black moves first.
    TestClient& black = pairing.black == alice.get() ? *back : *pairing.black;
    TestClient& white = pairing.white == alice.get() ? *back : *pairing.white;
    black.send(cloud::move(3, 3));
    auto relayed = white.take("move");
    ASSERT_TRUE(relayed);
    EXPECT_EQ(relayed->value("x", -1), 3);
    EXPECT_FALSE(other.holds("opponent_timeout_disconnect"));
}

TEST_F(DisconnectionTest, APlayerWhoStaysAwayLosesTheGameWhenTheGraceRunsOut) {
    set_server_config("grace_sec", 1);
    auto alice = online("alice");
    auto bob = online("bob");
    auto carol = online("carol");
    auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5));
    ASSERT_TRUE(pairing.black);

    alice->disconnect();
    auto notice = bob->take("opponent_disconnected");
    ASSERT_TRUE(notice);
    EXPECT_EQ(cloud::read_grace_sec(*notice), 1);
    auto over = bob->take("opponent_timeout_disconnect");
    ASSERT_TRUE(over);
    EXPECT_EQ(cloud::read_disconnected_handle(*over), "alice");

    // Bob is free again: he hears offers and can play.
    carol->send(Json{{"type", "match_offer_broadcast"},
                     {"rank", "1級"},
                     {"elo", 1500},
                     {"main_time", 600},
                     {"byo_time", 30},
                     {"byo_periods", 5},
                     {"komi", 6.5},
                     {"time_control", "byoyomi"},
                     {"fischer_increment", 0}});
    EXPECT_TRUE(bob->take("match_offer"));
}

TEST_F(DisconnectionTest, AGameWonByDisconnectionIsKeptAsTheServerSawIt) {
    set_server_config("grace_sec", 1);
    const auto alice_account = user("alice", 1700);
    const auto bob_account = user("bob", 1300);
    auto alice = client_for(alice_account);
    auto bob = client_for(bob_account);
    alice->connect();
    bob->connect();
    ASSERT_TRUE(alice->wait_connected() && bob->wait_connected());
    auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5, 6.5));
    ASSERT_TRUE(pairing.black);
    GoGame game;
    for (const Point stone : {Point{3, 3}, Point{15, 15}, Point{9, 9}}) {
        const bool black = game.current_player == BLACK;
        (black ? pairing.black : pairing.white)->send(cloud::move(stone.x, stone.y));
        ASSERT_TRUE((black ? pairing.white : pairing.black)->take("move"));
        ASSERT_TRUE(game.place_stone(stone.x, stone.y).ok);
    }
    const bool bob_black = pairing.black == bob.get();

    alice->disconnect();
    ASSERT_TRUE(bob->take("opponent_timeout_disconnect"));
    const std::string result = bob_black ? "黒接続切れ勝ち" : "白接続切れ勝ち";
    // The winner's own record of it is not a second one.
    cloud::RecordGame claimed;
    claimed.opponent = "alice";
    claimed.my_color = bob_black ? "black" : "white";
    claimed.kifu = cloud::GameRecordKifu{
        pairing.black->handle(),     "", pairing.white->handle(), "", result, 6.5,
        build_sgf(game.move_history)};
    bob->send(cloud::record_game(claimed));

    std::optional<std::vector<net::ServerRecordRow>> rows;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
        rows = net::api_kifu_list(server.base_url(), bob_account.token, "bob");
        if (rows && !rows->empty()) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(rows && rows->size() == 1u) << "the game won by disconnection has no record";
    EXPECT_EQ((*rows)[0].black_name, pairing.black->handle());
    EXPECT_EQ((*rows)[0].white_name, pairing.white->handle());
    EXPECT_EQ((*rows)[0].result, result);
    // The loser can read it too, and it is the game as played, with the ranks the server holds.
    auto alices = net::api_kifu_list(server.base_url(), alice_account.token, "alice");
    ASSERT_TRUE(alices && alices->size() == 1u);
    auto sgf =
        net::api_kifu_sgf(server.base_url(), alice_account.token, "alice", (*alices)[0].game_id);
    ASSERT_TRUE(sgf);
    const auto record = _parse_sgf_text(*sgf);
    EXPECT_EQ(record.moves, game.move_history);
    EXPECT_EQ(record.metadata.at("RE"), result);
    EXPECT_EQ(record.metadata.at("KM"), "6.5");
    EXPECT_EQ(record.metadata.at("PB"), pairing.black->handle());
    EXPECT_EQ(record.metadata.at(bob_black ? "BR" : "WR"), elo_to_display_rank(1300, "ja"));
    EXPECT_EQ(record.metadata.at(bob_black ? "WR" : "BR"), elo_to_display_rank(1700, "ja"));

    // Alice, back after the game ended, gets no game to resume; her list comes first.
    auto back = client_for(alice_account);
    back->connect();
    ASSERT_TRUE(back->wait_connected());
    ASSERT_TRUE(back->take("online_list"));
    EXPECT_FALSE(back->holds("game_resume"));
    // Once Alice hears Bob's decline, the server has dealt with his record too.
    bob->send(cloud::match_decline("alice"));
    ASSERT_TRUE(back->take("match_declined"));
    rows = net::api_kifu_list(server.base_url(), bob_account.token, "bob");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 1u);
}

}  // namespace
}  // namespace jorvo::test
