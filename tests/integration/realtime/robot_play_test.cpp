// AI robots through the server: always online, a challenge for an idle user who wants robot
// games, a robot game whose moves and clocks the user's client relays to watchers, and the
// pairing forgotten at its end.

#include <thread>

#include "core/go_game.h"
#include "core/sgf.h"
#include "net/api_records.h"
#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

// Plays robot games against a running server through test clients and checks what the user, a
// watcher and the records API then see. Each test logs a user in, asks for robot games and waits
// for the challenge of kRobot. Once it is accepted, the user's client sends the stones, clocks and
// endings of both sides, and a second client that joined as a watcher shows what the server let
// through. Messages of one connection keep their order but those of two connections do not, so the
// tests wait for an answer on one client before they go on with another.
const std::string kRobot = "AIロボ初段";

class RobotPlayTest : public RealtimeTest {
  protected:
    Json server_config() const override {
        // The clients here never report an engine speed, so the games are relayed ones and not
        // offloaded. The challenge interval of one second keeps the waits short. The grace of two
        // seconds serves two tests: one logs in again within it, the other lets it run out.
        return {{"robots", {{kRobot, {{"visits", 200}, {"human_profile", "rank_1d"}}}}},
                {"robot_challenge_interval_sec", 1},
                {"spectator_form", false},
                {"grace_sec", 2}};
    }

    void SetUp() override {
        // The robot's account exists before the server reads its robots.
        auto made = server.admin(
            {"create-user", kRobot, "--robot", "--elo", "1800", "--email", "robot@example.com"},
            "robot-password\n");
        // A failure here returns before the base SetUp runs, and GoogleTest then skips the test
        // body, so no test waits for a robot that has no account.
        ASSERT_EQ(made.exit_code, 0) << made.output;
        RealtimeTest::SetUp();
    }

    // A user who wants robot games, with byoyomi conditions for them.
    std::unique_ptr<TestClient> robot_fan(const std::string& handle) {
        auto client = online(handle);
        MatchSettings conditions;
        conditions.main_time = 300;
        conditions.byo_time = 20;
        conditions.byo_periods = 3;
        // The conditions go out before the preference, because a challenge may follow as soon as
        // the preference is known and has to carry them already.
        client->send(cloud::set_bot_conditions(conditions));
        client->send(cloud::set_ai_preference(true));
        return client;
    }

    // Waits for an offer from kRobot and passes over offers from others. Empty when none comes
    // within the limit; a limit of zero only asks whether one has arrived already.
    static std::optional<Json> challenge(TestClient& client,
                                         std::chrono::milliseconds limit = kWait) {
        return client.take(
            "match_offer", [](const Json& m) { return m.value("from", "") == kRobot; }, limit);
    }
};

// Black's remaining time comes first. The other values are the same for both sides, so the
// remaining times alone tell one snapshot from another: clocks(295, 288) is Black with 295 and
// White with 288.
Json clocks(int black_remaining, int white_remaining) {
    return cloud::clock_snapshot(ClockState{black_remaining, 20, 3, false},
                                 ClockState{white_remaining, 20, 3, false});
}

// Asks for the game list and waits for it. As one connection keeps its order, the server has then
// read what this client sent before, and what it had sent to this client earlier has arrived,
// which gives a later "holds" check its meaning. A failed ASSERT leaves only this helper; a caller
// that must stop too wraps the call in ASSERT_NO_FATAL_FAILURE.
void round_trip(TestClient& client) {
    client.send(cloud::list_games());
    ASSERT_TRUE(client.take("game_list"));
}

TEST_F(RobotPlayTest, ARobotChallengeIsAcceptedAndTheRobotGameIsRelayedToAWatcher) {
    auto user = robot_fan("usagi");
    // In the list at login, or in a change once the server has read its robots.
    const auto robot_listed = [](const std::vector<cloud::OnlineUser>& users) {
        for (const auto& entry : users) {
            // An entry under the robot's name counts only if it is also marked as a robot.
            if (entry.handle == kRobot) return entry.is_bot;
        }
        return false;
    };
    auto at_login = user->take("online_list");
    ASSERT_TRUE(at_login);
    // The change is awaited only if the login list lacks the robot; when it is listed there
    // already, no change need follow and the wait would run out.
    const bool presence = robot_listed(cloud::read_online_list(*at_login)) ||
                          user->take("online_change", [&](const Json& m) {
                              return robot_listed(cloud::read_online_change(m).users);
                          });
    ASSERT_TRUE(presence) << "the robot is not online";

    auto offer = challenge(*user);
    ASSERT_TRUE(offer) << "no robot challenge";
    const auto terms = cloud::read_match_offer(*offer);
    // The terms are those robot_fan sent, not defaults of the robot; the rating is the one its
    // account was created with.
    EXPECT_EQ(terms.conditions.time_control, "byoyomi");
    EXPECT_EQ(terms.conditions.main_time, 300);
    EXPECT_EQ(terms.conditions.byo_time, 20);
    EXPECT_EQ(terms.conditions.byo_periods, 3);
    EXPECT_EQ(terms.elo, 1800);

    user->send(cloud::match_accept(kRobot, "1級", 1500));
    auto accepted_message = user->take("match_accepted");
    ASSERT_TRUE(accepted_message);
    const auto accepted = cloud::read_match_accepted(*accepted_message);
    EXPECT_EQ(accepted.opponent, kRobot);
    EXPECT_TRUE(accepted.is_bot);
    EXPECT_FALSE(accepted.offloaded);
    EXPECT_EQ(accepted.bot_visits, 200);
    // The configuration gives only "visits" and a profile: the fallback equals the visits, and the
    // lambda is filled in by the server.
    EXPECT_EQ(accepted.bot_fallback_visits, 200);
    EXPECT_EQ(accepted.bot_human_profile, "rank_1d");
    EXPECT_EQ(accepted.bot_human_lambda, 100000000);

    auto watcher = online("mimi");
    watcher->send(cloud::list_games());
    auto list = watcher->take("game_list");
    ASSERT_TRUE(list);
    const auto games = cloud::read_game_list(*list);
    ASSERT_EQ(games.size(), 1u);
    const auto& listed = games.front();
    // The test does not choose the colours, so the robot is looked for on the side the user did
    // not get.
    EXPECT_EQ(accepted.you_are_black ? listed.white : listed.black, kRobot);
    watcher->send(cloud::spectate_join(listed.no));
    auto state = watcher->take("spectate_state");
    ASSERT_TRUE(state && state->value("ok", false));
    EXPECT_EQ(state->at("tc").value("main_time", 0), 300);

    // The client relays both sides' stones with its own clocks; the watcher gets them as sent.
    user->send(cloud::move(3, 3, clocks(295, 300)));
    // Refused, this stone leaves White to move, so the one at 15, 15 is White's and brings White's
    // clock to 288. Had it been relayed, the watcher's second move would have x 3.
    user->send(cloud::move(3, 3, clocks(295, 290)));  // occupied: not relayed
    user->send(cloud::move(15, 15, clocks(295, 288)));
    user->send(cloud::clock(clocks(290, 288)));
    auto first = watcher->take("move");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value("x", -1), 3);
    EXPECT_EQ(cloud::read_clock_snapshot(*first).b->remaining, 295);
    // take hands out a message once, so the same call now yields the next move.
    auto second = watcher->take("move");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value("x", -1), 15) << "an illegal move reached the watcher";
    EXPECT_EQ(cloud::read_clock_snapshot(*second).w->remaining, 288);
    auto tick = watcher->take("clock");
    ASSERT_TRUE(tick);
    EXPECT_EQ(cloud::read_clock_snapshot(*tick).b->remaining, 290);
    // An echo of the moves would have been sent before this answer, so after it "holds" can be
    // trusted to find one.
    round_trip(*user);
    EXPECT_FALSE(user->holds("move")) << "the user's own relays came back";

    // The user resigns while the robot thinks: the resignation is the user's, not the side to
    // move's.
    if (accepted.you_are_black) user->send(cloud::move(4, 4, clocks(289, 288)));
    // The robot is to move here with either colour: after two stones it is Black's turn, so only a
    // user with Black needed the stone at 4, 4 first.
    user->send(cloud::resign(clocks(289, 288)));
    auto resigned = watcher->take("resign");
    ASSERT_TRUE(resigned);
    EXPECT_EQ(resigned->value("from", ""), user->handle());

    // The client releases its engine; the pairing is forgotten and robots challenge again.
    user->send(cloud::game_end());
    // Drops what has been received so far, so that an earlier offer cannot pass for the new
    // challenge.
    user->clear();
    EXPECT_TRUE(challenge(*user)) << "the user still counts as playing the robot";
}

TEST_F(RobotPlayTest, TheRobotsResignationIsTakenOnItsTurnOnly) {
    auto user = robot_fan("kuma");
    auto offer = challenge(*user);
    ASSERT_TRUE(offer) << "no robot challenge";
    user->send(cloud::match_accept(kRobot, "1級", 1500));
    auto accepted_message = user->take("match_accepted");
    ASSERT_TRUE(accepted_message);
    const auto accepted = cloud::read_match_accepted(*accepted_message);
    auto watcher = online("tanuki");
    watcher->send(cloud::list_games());
    auto list = watcher->take("game_list");
    ASSERT_TRUE(list);
    ASSERT_EQ(cloud::read_game_list(*list).size(), 1u);
    watcher->send(cloud::spectate_join(cloud::read_game_list(*list).front().no));
    ASSERT_TRUE(watcher->take("spectate_state"));

    // Black moves first: on the user's turn the robot cannot resign; on its own it can.
    if (accepted.you_are_black) {
        // Sent before the move on purpose: if it were taken, the game would be over and the
        // watcher would get no move. When the user has White, the robot is Black and on turn from
        // the start, so this part is skipped.
        user->send(cloud::robot_resign(kRobot, clocks(300, 300)));
        user->send(cloud::move(3, 3, clocks(299, 300)));
        ASSERT_TRUE(watcher->take("move")) << "the game ended on a resignation out of turn";
    }
    EXPECT_FALSE(watcher->holds("resign"));
    user->send(cloud::robot_resign(kRobot, clocks(299, 298)));
    auto resigned = watcher->take("resign");
    ASSERT_TRUE(resigned);
    // The message came over the user's connection, yet the watcher is told that the robot
    // resigned.
    EXPECT_EQ(resigned->value("from", ""), kRobot);
    user->send(cloud::game_end());
}

TEST_F(RobotPlayTest, AFailedEngineEndsTheRobotGameWithoutAResult) {
    auto user = robot_fan("usagi");
    ASSERT_TRUE(challenge(*user)) << "no robot challenge";
    user->send(cloud::match_accept(kRobot, "1級", 1500));
    ASSERT_TRUE(user->take("match_accepted"));
    auto watcher = online("kitsune");
    watcher->send(cloud::list_games());
    auto list = watcher->take("game_list");
    ASSERT_TRUE(list);
    ASSERT_EQ(cloud::read_game_list(*list).size(), 1u);
    watcher->send(cloud::spectate_join(cloud::read_game_list(*list).front().no));
    // The answer to the join shows that the watcher is in the game before the abort goes out on
    // the other connection; otherwise the abort could come first and the watcher would miss it.
    ASSERT_TRUE(watcher->take("spectate_state"));

    // Not a resignation of the user, as "game_end" would be: the game has no result.
    user->send(cloud::game_abort("engine_failed"));
    auto aborted = watcher->take("game_aborted");
    ASSERT_TRUE(aborted) << "the watcher never heard the game end";
    EXPECT_EQ(aborted->value("reason", ""), "engine_failed");
    EXPECT_FALSE(watcher->holds("resign"));
    // Asked after the abort notice has arrived, so the list shows the state after the game's end.
    watcher->send(cloud::list_games());
    list = watcher->take("game_list");
    ASSERT_TRUE(list);
    EXPECT_TRUE(cloud::read_game_list(*list).empty()) << "the aborted game still runs";
}

// The user's connection goes (a cut link, a restarted client) and the user logs in again within
// the grace period: the robot game comes back first, with the robot's strength and the clocks
// the client sent last, and goes on with what the client sends then.
TEST_F(RobotPlayTest, ARobotGameIsGivenBackToItsUserWhoLogsInAgain) {
    const auto account = user("kuma");
    auto first = client_for(account);
    first->connect();
    ASSERT_TRUE(first->wait_connected());
    first->send(cloud::set_ai_preference(true));
    ASSERT_TRUE(challenge(*first)) << "no robot challenge";
    first->send(cloud::match_accept(kRobot, "1級", 1500));
    auto accepted = first->take("match_accepted");
    ASSERT_TRUE(accepted);
    const bool user_black = cloud::read_match_accepted(*accepted).you_are_black;
    first->send(cloud::move(3, 3, clocks(290, 300)));
    first->send(cloud::move(15, 15, clocks(290, 284)));
    // Both moves must have reached the server before the connection goes, or the resumed game
    // could lack them.
    ASSERT_NO_FATAL_FAILURE(round_trip(*first));
    first->disconnect();

    auto again = client_for(account);
    again->connect();
    ASSERT_TRUE(again->wait_connected());
    auto resume = again->take("game_resume");
    ASSERT_TRUE(resume) << "the robot game was not given back";
    EXPECT_EQ(resume->value("opponent", ""), kRobot);
    EXPECT_EQ(resume->value("your_color", ""), user_black ? "black" : "white");
    // The defaults in these checks are the opposite of what is expected, so a missing field fails
    // too.
    EXPECT_TRUE(resume->value("is_bot", false));
    EXPECT_FALSE(resume->value("offloaded", true));
    EXPECT_FALSE(resume->value("rated", true));
    EXPECT_EQ(resume->value("bot_visits", 0), 200);
    EXPECT_EQ(resume->value("bot_human_profile", ""), "rank_1d");
    const auto game = cloud::read_game_resume(*resume);
    ASSERT_TRUE(game);
    // Stops the test before moves[1] is read from a shorter list.
    ASSERT_EQ(game->moves.size(), 2u);
    EXPECT_EQ(game->moves[1].x, 15);
    ASSERT_TRUE(game->clk.b && game->clk.w);
    EXPECT_EQ(game->clk.b->remaining, 290);
    EXPECT_EQ(game->clk.w->remaining, 284) << "not the clocks the client sent last";

    auto watcher = online("tanuki");
    watcher->send(cloud::list_games());
    auto list = watcher->take("game_list");
    ASSERT_TRUE(list);
    ASSERT_EQ(cloud::read_game_list(*list).size(), 1u);
    watcher->send(cloud::spectate_join(cloud::read_game_list(*list).front().no));
    ASSERT_TRUE(watcher->take("spectate_state"));
    // Two stones are on the board, so this is Black's; White's pass and Black's pass follow, each
    // lowering the clock of the side that played: 281, then 280, then 279.
    again->send(cloud::move(10, 10, clocks(281, 284)));
    again->send(cloud::pass(clocks(281, 280)));
    again->send(cloud::pass(clocks(279, 280)));
    auto moved = watcher->take("move");
    ASSERT_TRUE(moved) << "the game did not go on after the new login";
    EXPECT_EQ(moved->value("x", -1), 10);
    EXPECT_TRUE(watcher->take("game_end"));
}

TEST_F(RobotPlayTest, OnlyIdleUsersWhoWantRobotGamesAreChallenged) {
    auto eager = robot_fan("eager");
    auto busy = robot_fan("busy");
    busy->send(cloud::set_busy(true));
    auto offering = robot_fan("offering");
    offering->send(cloud::match_offer_broadcast("1級", 1500, MatchSettings{}));
    auto indifferent = online("indifferent");

    // Declining lets the next challenge come; two of them mean every timer has fired at least
    // once meanwhile.
    auto first = challenge(*eager);
    ASSERT_TRUE(first);
    eager->send(cloud::match_decline(kRobot));
    ASSERT_TRUE(challenge(*eager));
    for (auto* client : {busy.get(), offering.get(), indifferent.get()}) {
        round_trip(*client);
        // The round trip has brought in whatever was sent before, so looking without waiting is
        // enough.
        EXPECT_FALSE(challenge(*client, std::chrono::milliseconds(0)))
            << client->handle() << " was challenged";
    }

    // Available again: challenged again.
    busy->send(cloud::set_busy(false));
    EXPECT_TRUE(challenge(*busy));
    offering->send(cloud::match_cancel("timeout"));
    EXPECT_TRUE(challenge(*offering));

    // Starting an offer takes the open challenge back.
    eager->send(cloud::match_offer_broadcast("1級", 1500, MatchSettings{}));
    EXPECT_TRUE(eager->take("match_cancelled",
                            [](const Json& m) { return m.value("from", "") == kRobot; }));
    // A challenge that is gone cannot be accepted.
    eager->send(cloud::match_accept(kRobot, "1級", 1500));
    // The notice above has been taken already, so this is a second one, the answer to the late
    // acceptance.
    EXPECT_TRUE(eager->take("match_cancelled",
                            [](const Json& m) { return m.value("from", "") == kRobot; }));
    round_trip(*eager);
    EXPECT_FALSE(eager->holds("match_accepted"));
}

TEST_F(RobotPlayTest, ThePreferenceOutlivesALostConnection) {
    auto account = user("usagi");
    auto first = client_for(account);
    first->connect();
    ASSERT_TRUE(first->wait_connected());
    first->send(cloud::set_ai_preference(true));
    // The challenge shows that the server knows the preference before the connection is cut.
    ASSERT_TRUE(challenge(*first));
    first->disconnect();
    first.reset();
    // A client that comes back does not send its preference again.
    auto again = client_for(account);
    again->connect();
    ASSERT_TRUE(again->wait_connected());
    EXPECT_TRUE(challenge(*again));
}

TEST_F(RobotPlayTest, ARobotGameEndsForWatchersByTwoPassesOrByTheUsersLostConnection) {
    auto account = user("usagi");
    auto user = client_for(account);
    user->connect();
    ASSERT_TRUE(user->wait_connected());
    user->send(cloud::set_ai_preference(true));
    ASSERT_TRUE(challenge(*user));
    user->send(cloud::match_accept(kRobot, "1級", 1500));
    auto accepted_message = user->take("match_accepted");
    ASSERT_TRUE(accepted_message);
    const bool user_black = cloud::read_match_accepted(*accepted_message).you_are_black;
    auto watcher = online("mimi");
    watcher->send(cloud::list_games());
    auto list = watcher->take("game_list");
    ASSERT_TRUE(list);
    // Unlike front(), at(0) throws on an empty list, which fails the test cleanly.
    const int no = cloud::read_game_list(*list).at(0).no;
    watcher->send(cloud::spectate_join(no));
    ASSERT_TRUE(watcher->take("spectate_state"));

    // Replays locally the same stone and passes the client relays below, to have a move history
    // for the SGF. The two sequences must stay alike, since the record is compared with the
    // server's game.
    GoGame game;
    ASSERT_TRUE(game.place_stone(10, 10).ok);
    game.pass_turn();
    game.pass_turn();
    user->send(cloud::move(10, 10, clocks(299, 300)));
    user->send(cloud::pass(clocks(299, 297)));
    user->send(cloud::pass(clocks(296, 297)));
    ASSERT_TRUE(watcher->take("move"));
    ASSERT_TRUE(watcher->take("pass"));
    ASSERT_TRUE(watcher->take("pass"));
    EXPECT_TRUE(watcher->take("game_end"));

    // The user's record of the robot game is checked against the server's and kept.
    cloud::RecordGame record;
    record.opponent = kRobot;
    record.opponent_is_bot = true;
    record.my_color = user_black ? "black" : "white";
    // Counts the one stone; the two passes are left out.
    record.total_moves = 1;
    cloud::GameRecordKifu kifu;
    kifu.black_name = user_black ? "usagi" : kRobot;
    kifu.white_name = user_black ? kRobot : "usagi";
    kifu.result = "白6目半勝ち";
    kifu.komi = 7.5;
    // Names, komi and result are taken from the record's own fields, so that the SGF and the
    // fields around it agree.
    kifu.sgf = build_sgf(game.move_history, kifu.black_name, kifu.white_name, "", "", 19, 7.5,
                         kifu.result);
    record.kifu = kifu;
    user->send(cloud::record_game(record));
    std::optional<std::vector<net::ServerRecordRow>> rows;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // The record goes over the WebSocket and the list is read over HTTP, so an early answer may
    // still be empty. The loop asks again every 50 ms until a row appears or kWait is over.
    while (std::chrono::steady_clock::now() < deadline) {
        rows = net::api_kifu_list(server.base_url(), account.token, "usagi");
        if (rows && !rows->empty()) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(rows && rows->size() == 1u) << "the robot game's record was not kept";
    EXPECT_EQ((*rows)[0].white_name, kifu.white_name);

    // The next robot game is cut short by the user's lost connection.
    ASSERT_TRUE(challenge(*user));
    user->send(cloud::match_accept(kRobot, "1級", 1500));
    ASSERT_TRUE(user->take("match_accepted"));
    watcher->send(cloud::list_games());
    list = watcher->take("game_list");
    ASSERT_TRUE(list);
    const auto games = cloud::read_game_list(*list);
    ASSERT_EQ(games.size(), 1u);
    watcher->send(cloud::spectate_join(games.front().no));
    ASSERT_TRUE(watcher->take("spectate_state"));
    // Nobody logs in again, so the grace period runs out. grace_sec has to stay below the time the
    // next take waits.
    user->disconnect();
    auto lost = watcher->take("opponent_timeout_disconnect");
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->value("handle", ""), "usagi");
}

}  // namespace
}  // namespace jorvo::test
