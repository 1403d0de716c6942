// A player who loses the connection during a game: the seat is held for the grace period while
// the clocks run on.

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

}  // namespace
}  // namespace jorvo::test
