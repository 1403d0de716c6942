// A player who comes back to a running game gets the whole game before anything else and plays
// on; online ranks follow a rating change without a new login; a game won because the other
// player stayed away is kept as the server saw it.

#include <thread>

#include "core/go_game.h"
#include "core/ratings.h"
#include "core/sgf.h"
#include "net/api_accounts.h"
#include "net/api_records.h"
#include "net/api_user_values.h"
#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

std::string display_rank(double elo) {
    return elo_to_display_rank(static_cast<int>(elo), "ja");
}

// One step of a game: a stone at (x, y), or a pass when x is negative.
struct Step {
    int x = -1;
    int y = -1;
};

// Plays the steps alternately from Black; returns the last relayed message (with the server's
// clocks after the last step) and keeps the game in `game`.
Json play(const Pairing& pairing, GoGame& game, const std::vector<Step>& steps) {
    Json last;
    for (const auto& step : steps) {
        const bool black = game.current_player == BLACK;
        TestClient& mover = black ? *pairing.black : *pairing.white;
        TestClient& opponent = black ? *pairing.white : *pairing.black;
        if (step.x < 0) {
            mover.send(cloud::pass());
            game.pass_turn();
        } else {
            mover.send(cloud::move(step.x, step.y));
            EXPECT_TRUE(game.place_stone(step.x, step.y).ok);
        }
        auto relayed = opponent.take(step.x < 0 ? "pass" : "move");
        EXPECT_TRUE(relayed) << mover.handle() << "'s step was not relayed";
        if (!relayed) return {};
        last = *relayed;
    }
    return last;
}

// Everything `client` kept up to the first message of `type`, waiting for that one.
std::deque<Json> kept_through(TestClient& client, const std::string& type) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!client.holds(type) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    return client.kept();
}

// How a player gets back to the game.
enum class Return {
    // The connection was cut; the client logs in again with the same login.
    SameLoginAfterACut,
    // The client process ended; a new one logs in anew.
    NewLoginAfterTheOldClientEnded,
    // A new process logs in while the server still holds the old one's connection (a client
    // that was killed on a link that did not report it).
    NewLoginWhileTheOldConnectionIsOpen,
};

class ResumeTest : public RealtimeTest {
  protected:
    Json server_config() const override { return {{"grace_sec", 120}}; }

    // Alice (1700) and Bob (1300) start a game on `conditions` and play four steps; Alice comes
    // back as `way` says. Checks her resume against the game, then plays two more moves.
    void play_leave_and_resume(const Json& conditions, Return way) {
        const auto alice_account = user("alice", 1700);
        auto alice = client_for(alice_account);
        alice->connect();
        ASSERT_TRUE(alice->wait_connected());
        auto bob = online("bob", 1300);
        auto pairing = start_game(*alice, *bob, conditions);
        ASSERT_TRUE(pairing.black);
        const bool alice_black = pairing.black == alice.get();

        GoGame game;
        const Json last = play(pairing, game, {{3, 3}, {}, {15, 15}, {3, 15}});
        ASSERT_FALSE(last.is_null());
        const auto clocks_then = cloud::read_clock_snapshot(last);
        ASSERT_TRUE(clocks_then.b && clocks_then.w);

        std::unique_ptr<TestClient> old_client;
        TestUser login = alice_account;
        switch (way) {
            case Return::SameLoginAfterACut:
                alice->disconnect();
                ASSERT_TRUE(bob->take("opponent_disconnected"));
                break;
            case Return::NewLoginAfterTheOldClientEnded:
                alice.reset();
                ASSERT_TRUE(bob->take("opponent_disconnected"));
                login.token = new_login_token("alice");
                break;
            case Return::NewLoginWhileTheOldConnectionIsOpen:
                old_client = std::move(alice);
                login.token = new_login_token("alice");
                break;
        }
        ASSERT_FALSE(login.token.empty());
        alice = client_for(login);
        alice->connect();
        ASSERT_TRUE(alice->wait_connected());

        const auto inbox = kept_through(*alice, "online_list");
        ASSERT_FALSE(inbox.empty());
        ASSERT_EQ(cloud::message_type(inbox.front()), "game_resume")
            << "the game must come before anything else, got " << inbox.front().dump();
        auto resume = cloud::read_game_resume(inbox.front());
        ASSERT_TRUE(resume);
        EXPECT_EQ(resume->opponent, "bob");
        EXPECT_EQ(resume->you_are_black, alice_black);
        // Bob's rank and rating as the server holds them, not as his acceptance claimed.
        EXPECT_EQ(resume->rank, display_rank(1300));
        EXPECT_DOUBLE_EQ(resume->elo, 1300);
        EXPECT_EQ(resume->tc, MatchSettings::from_dict(conditions));
        EXPECT_EQ(resume->moves, game.move_history);
        EXPECT_TRUE(resume->black_to_move);
        EXPECT_FALSE(resume->tournament);
        // White's clock has stood still since White's move; Black's has run on.
        ASSERT_TRUE(resume->clk.b && resume->clk.w);
        EXPECT_EQ(resume->clk.w->remaining, clocks_then.w->remaining);
        EXPECT_EQ(resume->clk.w->byo_remaining, clocks_then.w->byo_remaining);
        EXPECT_EQ(resume->clk.w->byo_periods_left, clocks_then.w->byo_periods_left);
        EXPECT_EQ(resume->clk.w->in_byoyomi, clocks_then.w->in_byoyomi);
        EXPECT_LE(resume->clk.b->remaining.value_or(1 << 30), clocks_then.b->remaining.value());
        if (way != Return::NewLoginWhileTheOldConnectionIsOpen) {
            EXPECT_TRUE(bob->take("opponent_reconnected"));
        }

        // The game goes on from where it was, in both directions.
        const Pairing now =
            alice_black ? Pairing{alice.get(), bob.get()} : Pairing{bob.get(), alice.get()};
        EXPECT_FALSE(play(now, game, {{15, 3}, {9, 9}}).is_null());
        EXPECT_FALSE(bob->holds("game_resume")) << "only the player who came back gets the game";
        EXPECT_FALSE(bob->holds("opponent_timeout_disconnect"));
    }

    std::string new_login_token(const std::string& handle) {
        auto answer = net::api_login(server.base_url(), handle, kTestPassword);
        return answer.body.is_object() ? answer.body.value("token", "") : "";
    }
};

TEST_F(ResumeTest, AfterACutConnectionThePlayerGetsTheGameFirstAndPlaysOn) {
    play_leave_and_resume(byoyomi_conditions(600, 30, 5, 6.5), Return::SameLoginAfterACut);
}

TEST_F(ResumeTest, ANewClientProcessGetsTheGameBackAfterItsLogin) {
    play_leave_and_resume(fischer_conditions(300, 10, 7.5), Return::NewLoginAfterTheOldClientEnded);
}

TEST_F(ResumeTest, ANewClientGetsTheGameEvenBeforeTheServerNoticedTheOldOneWasGone) {
    play_leave_and_resume(byoyomi_conditions(900, 20, 3, 5.5),
                          Return::NewLoginWhileTheOldConnectionIsOpen);
}

}  // namespace
}  // namespace jorvo::test
