// Robot games whose robot the user's own client computes (offloaded to a client that reported a
// fast enough engine), the server taking such a robot over, and robot accounts that play through
// a client of their own. Every check of who may speak for the robot, and when, is the server's.

#include "core/go_game.h"
#include "net/api_accounts.h"
#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

const std::string kRobot = "AIロボ三段";
const std::string kAccount = "kata";
constexpr const char* kAccountPassword = "robot-account-password";

class RobotOffloadTest : public RealtimeTest {
  protected:
    Json server_config() const override {
        return {{"robots", {{kRobot, {{"visits", 120}, {"human_profile", "rank_3d"}}}}},
                {"robot_accounts", {{kAccount, {{"visits", 80}, {"human_profile", "rank_5k"}}}}},
                {"robot_challenge_interval_sec", 1},
                {"spectator_form", false},
                {"grace_sec", 30},
                {"offload_min_kata_vps", 100},
                {"offload_ready_sec", ready_sec()},
                {"offload_move_sec", 600}};
    }
    virtual int ready_sec() const { return 600; }

    void SetUp() override {
        // The robot's account exists before the server reads its robots.
        for (const auto& [handle, password] :
             {std::pair{kRobot, std::string("robot-password")},
              std::pair{kAccount, std::string(kAccountPassword)}}) {
            auto made = server.admin(
                {"create-user", handle, "--robot", "--elo", "1600", "--email", "r@example.com"},
                password + "\n");
            ASSERT_EQ(made.exit_code, 0) << made.output;
        }
        RealtimeTest::SetUp();
    }

    // A user who reported its engine's speed and wants robot games.
    std::unique_ptr<TestClient> robot_fan(const std::string& handle, double kata_vps) {
        auto client = online(handle);
        client->send(cloud::client_capability(kata_vps));
        client->send(cloud::set_ai_preference(true));
        return client;
    }

    // Accepts the first challenge of `robot`; the match message.
    static std::optional<cloud::MatchAccepted> accept_challenge(TestClient& user,
                                                                const std::string& robot) {
        auto offer =
            user.take("match_offer", [&](const Json& m) { return m.value("from", "") == robot; });
        if (!offer) return std::nullopt;
        user.send(cloud::match_accept(robot, "1級", 1500));
        auto accepted = user.take("match_accepted");
        if (!accepted) return std::nullopt;
        return cloud::read_match_accepted(*accepted);
    }

    std::unique_ptr<TestClient> watcher_of_the_game(const std::string& handle) {
        auto watcher = online(handle);
        watcher->send(cloud::list_games());
        auto list = watcher->take("game_list");
        EXPECT_TRUE(list);
        if (!list) return watcher;
        const auto games = cloud::read_game_list(*list);
        EXPECT_EQ(games.size(), 1u);
        if (games.empty()) return watcher;
        watcher->send(cloud::spectate_join(games.front().no));
        EXPECT_TRUE(watcher->take("spectate_state"));
        return watcher;
    }
};

// The game messages a watcher saw up to the end of the game, in order, as "move x y" / "pass".
std::vector<std::string> seen_until_the_end(TestClient& watcher) {
    EXPECT_TRUE(watcher.take("game_end")) << "the game did not end";
    std::vector<std::string> seen;
    for (const auto& message : watcher.kept()) {
        const auto type = cloud::message_type(message);
        if (type == "move") {
            seen.push_back("move " + std::to_string(message.value("x", -1)) + " " +
                           std::to_string(message.value("y", -1)));
        } else if (type == "pass") {
            seen.push_back("pass");
        }
    }
    return seen;
}

TEST_F(RobotOffloadTest, AFastClientPlaysTheRobotOnlyOnItsTurnAndOnlyOnceReady) {
    auto user = robot_fan("hayate", 250);
    const auto accepted = accept_challenge(*user, kRobot);
    ASSERT_TRUE(accepted) << "no robot game";
    EXPECT_TRUE(accepted->is_bot);
    EXPECT_TRUE(accepted->offloaded);
    EXPECT_EQ(accepted->bot_visits, 120);
    EXPECT_EQ(accepted->bot_human_profile, "rank_3d");
    EXPECT_EQ(accepted->bot_human_lambda, 100000000);
    auto watcher = watcher_of_the_game("miharu");
    auto stranger = online("yoso");

    std::vector<std::string> expected;
    if (!accepted->you_are_black) {
        user->send(cloud::bot_move(9, 9));  // before bot_ready
        user->send(cloud::bot_ready());
        user->send(cloud::bot_move(3, 3));
        // The robot's stone reaches the user as an ordinary move, with the server's clocks.
        auto echoed = user->take("move");
        ASSERT_TRUE(echoed);
        EXPECT_EQ(echoed->value("x", -1), 3);
        EXPECT_TRUE(cloud::read_clock_snapshot(*echoed).b) << "no clocks with the robot's move";
        stranger->send(cloud::bot_move(10, 10));  // not in this game
        user->send(cloud::bot_move(9, 9));        // the user's turn
        user->send(cloud::move(15, 15));
        user->send(cloud::bot_pass());
        user->send(cloud::pass());
        expected = {"move 3 3", "move 15 15", "pass", "pass"};
    } else {
        user->send(cloud::move(9, 9));  // the clocks wait for the robot
        user->send(cloud::bot_move(9, 9));
        user->send(cloud::bot_ready());
        user->send(cloud::bot_move(9, 9));  // the user's turn
        user->send(cloud::move(15, 15));
        stranger->send(cloud::bot_move(10, 10));
        user->send(cloud::bot_move(3, 3));
        auto echoed = user->take("move");
        ASSERT_TRUE(echoed);
        EXPECT_EQ(echoed->value("x", -1), 3);
        user->send(cloud::bot_pass());  // the user's turn again
        user->send(cloud::pass());
        user->send(cloud::bot_pass());
        expected = {"move 15 15", "move 3 3", "pass", "pass"};
    }
    EXPECT_EQ(seen_until_the_end(*watcher), expected);
    EXPECT_TRUE(user->take("game_end"));
}

TEST_F(RobotOffloadTest, ASlowClientComputesTheRobotItselfAndCannotSpeakForIt) {
    auto user = robot_fan("noroma", 50);
    const auto accepted = accept_challenge(*user, kRobot);
    ASSERT_TRUE(accepted) << "no robot game";
    EXPECT_TRUE(accepted->is_bot);
    EXPECT_FALSE(accepted->offloaded);
    auto watcher = watcher_of_the_game("kazami");
    // In a game the client relays, "bot_move" has no place.
    if (accepted->you_are_black) user->send(cloud::move(15, 15));
    user->send(cloud::bot_ready());
    user->send(cloud::bot_move(3, 3));
    user->send(cloud::move(4, 4));
    auto seen = watcher->take("move", [](const Json& m) { return m.value("x", -1) != 15; });
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->value("x", -1), 4) << "a bot_move was played in a relayed robot game";
}

TEST_F(RobotOffloadTest, ARobotAccountOnlineIsPreferredAndPlaysAsAnOrdinaryPlayer) {
    auto login = net::api_login(server.base_url(), kAccount, kAccountPassword);
    ASSERT_TRUE(login.body.is_object()) << "the robot account cannot log in";
    TestClient account(ws_url(), kAccount, login.body.value("token", ""));
    account.connect();
    ASSERT_TRUE(account.wait_connected());

    auto user = robot_fan("kirin", 250);
    const auto accepted = accept_challenge(*user, kAccount);
    ASSERT_TRUE(accepted) << "the robot account did not challenge";
    // For the user an ordinary game: its client computes nothing.
    EXPECT_FALSE(accepted->is_bot);
    EXPECT_FALSE(accepted->offloaded);
    auto started = account.take("match_started");
    ASSERT_TRUE(started);
    const auto terms = cloud::read_match_accepted(*started);
    EXPECT_EQ(terms.opponent, "kirin");
    EXPECT_FALSE(terms.server_computes);
    EXPECT_EQ(terms.self_visits, 80);
    EXPECT_EQ(terms.self_human_profile, "rank_5k");
    EXPECT_EQ(terms.self_human_lambda, 100000000);
    EXPECT_NE(terms.you_are_black, accepted->you_are_black);

    TestClient& black = terms.you_are_black ? account : *user;
    TestClient& white = terms.you_are_black ? *user : account;
    black.send(cloud::move(3, 3));
    auto heard = white.take("move");
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->value("x", -1), 3);
    white.send(cloud::move(15, 15));
    heard = black.take("move");
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->value("x", -1), 15);
    // The account cannot speak for a robot it is not computing.
    account.send(cloud::bot_pass());
    black.send(cloud::resign());
    EXPECT_TRUE(white.take("resign"));
}

// The server cannot vouch for a robot whose stones, resignation or clock the user's own client
// decides: such games are announced unrated and change neither the user's rating nor the
// robot's. The ratings are written in the order the games end, so once a later game between
// people is stored, anything the robot games changed would be stored too.
TEST_F(RobotOffloadTest, RobotGamesWhoseRobotTheUsersClientComputesChangeNoRating) {
    auto relaying = robot_fan("ayu", 50);
    auto offloading = robot_fan("hotaru", 250);

    // The relaying client has the robot resign on the robot's turn.
    const auto relayed = accept_challenge(*relaying, kRobot);
    ASSERT_TRUE(relayed) << "no robot game";
    EXPECT_FALSE(relayed->offloaded);
    EXPECT_FALSE(relayed->rated);
    if (relayed->you_are_black) relaying->send(cloud::move(3, 3));
    relaying->send(cloud::robot_resign(kRobot, Json::object()));
    relaying->send(cloud::game_end());

    // The offloading client plays the robot's stone, then its user resigns.
    const auto offloaded = accept_challenge(*offloading, kRobot);
    ASSERT_TRUE(offloaded) << "no robot game";
    EXPECT_TRUE(offloaded->offloaded);
    EXPECT_FALSE(offloaded->rated);
    offloading->send(cloud::bot_ready());
    if (!offloaded->you_are_black) {
        offloading->send(cloud::bot_move(3, 3));
        ASSERT_TRUE(offloading->take("move"));
    }
    offloading->send(cloud::resign());

    // Both games are over once the robot challenges again.
    for (auto* user : {relaying.get(), offloading.get()}) {
        ASSERT_TRUE(
            user->take("match_offer", [](const Json& m) { return m.value("from", "") == kRobot; }))
            << user->handle() << " still counts as playing the robot";
    }
    const Pairing game = start_game(*relaying, *offloading, byoyomi_conditions(600, 30, 5));
    ASSERT_TRUE(game.black);
    game.white->send(cloud::resign());
    EXPECT_EQ(stored_rating_becomes(game.white->handle(), 1484), 1484);
    EXPECT_EQ(stored_rating_becomes(game.black->handle(), 1516), 1516);
    EXPECT_EQ(stored_rating(kRobot), 1600);
}

// The server's engine is missing here: a robot it plays passes. A user whose connection was lost
// gets the game back with the robot's strength; the server plays the robot until the client is
// ready again and then waits for the client's moves; the client's engine failing then ends the
// game without a result.
TEST_F(RobotOffloadTest, ARobotTakenOverForALostConnectionGoesBackToTheUsersClient) {
    const auto account = user("modori");
    auto first = client_for(account);
    first->connect();
    ASSERT_TRUE(first->wait_connected());
    first->send(cloud::client_capability(250));
    first->send(cloud::set_ai_preference(true));
    const auto accepted = accept_challenge(*first, kRobot);
    ASSERT_TRUE(accepted && accepted->offloaded) << "no offloaded robot game";
    first->send(cloud::bot_ready());
    // The connection goes on the user's turn.
    if (!accepted->you_are_black) {
        first->send(cloud::bot_move(3, 3));
        ASSERT_TRUE(first->take("move"));
    }
    first->disconnect();

    auto again = client_for(account);
    again->connect();
    ASSERT_TRUE(again->wait_connected());
    auto resume = again->take("game_resume");
    ASSERT_TRUE(resume) << "the game was not given back";
    EXPECT_TRUE(resume->value("is_bot", false));
    EXPECT_TRUE(resume->value("offloaded", false));
    EXPECT_EQ(resume->value("bot_visits", 0), 120);
    EXPECT_EQ(resume->value("bot_human_profile", ""), "rank_3d");
    EXPECT_FALSE(resume->value("rated", true));

    again->send(cloud::move(15, 15));
    ASSERT_TRUE(again->take("pass")) << "the server did not play the robot meanwhile";
    again->send(cloud::bot_ready());
    again->send(cloud::move(4, 4));
    again->send(cloud::bot_move(5, 5));
    auto played = again->take("move", [](const Json& m) { return m.value("x", -1) == 5; });
    ASSERT_TRUE(played) << "the robot did not go back to the user's client";
    EXPECT_EQ(played->value("y", -1), 5);

    again->send(cloud::game_abort("engine_failed"));
    again->send(cloud::list_games());
    auto list = again->take("game_list");
    ASSERT_TRUE(list);
    EXPECT_TRUE(cloud::read_game_list(*list).empty()) << "the game runs on after game_abort";
    EXPECT_FALSE(again->holds("resign")) << "the abort counted as leaving the game";
}

class RobotTakeoverTest : public RobotOffloadTest {
  protected:
    int ready_sec() const override { return 1; }
};

// The server's engine is missing here: the robot passes rather than leave the game waiting.
TEST_F(RobotTakeoverTest, AClientThatNeverGetsReadyHasItsRobotTakenOver) {
    auto user = robot_fan("nonbiri", 250);
    const auto accepted = accept_challenge(*user, kRobot);
    ASSERT_TRUE(accepted && accepted->offloaded) << "no offloaded robot game";
    ASSERT_TRUE(user->take("offload_takeover")) << "the server waited for bot_ready forever";
    if (accepted->you_are_black) user->send(cloud::move(15, 15));
    auto answer = user->take("pass");
    ASSERT_TRUE(answer) << "the robot did not answer after the takeover";
    EXPECT_TRUE(cloud::read_clock_snapshot(*answer).b) << "no clocks after the takeover";
    // A late move of the client that was taken over changes nothing.
    user->send(cloud::bot_move(3, 3));
    user->send(cloud::move(4, 4));
    user->send(cloud::resign());
    user->send(cloud::list_games());
    ASSERT_TRUE(user->take("game_list"));
    EXPECT_FALSE(user->holds("move")) << "a bot_move after the takeover was played";
}

}  // namespace
}  // namespace jorvo::test
