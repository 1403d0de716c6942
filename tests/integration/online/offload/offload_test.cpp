// An offloaded robot game: the server hands the robot of a user whose App reported its engine's
// speed to that App, which computes the robot's moves with its analysis engine and submits them;
// the server applies them and echoes them to the App and a watcher as ordinary moves. When the
// App's connection drops, the App lets its engine go and the server's own engine plays the robot
// for the rest of the game, which the App gets back after its new login.

#include <QTest>

#include "engine/katago_analysis.h"
#include "net/cloud_messages.h"
#include "offload_fixture.h"
#include "ui/board/go_board.h"

namespace jorvo::online {
namespace {

namespace cloud = net::cloud;

int stones_of(const GoBoard& board, int colour) {
    int count = 0;
    for (const MoveRecord& record : board.game.move_history) {
        if (record.player == colour && record.action == MoveAction::Move) ++count;
    }
    return count;
}

class OffloadTest : public ServerRobotTest {
  public:
    void set_ready_wait(int seconds) { set_server_config("offload_ready_sec", seconds); }
    // The user's stones by clicks until the robot (the other side) has `stones` on the board.
    static bool play_until_robot_has(OffloadTest& test, int stones) {
        const int robot = other_color(*test.board().my_color);
        for (int turn = 0; turn < 20 && stones_of(test.board(), robot) < stones; ++turn) {
            const auto moves = test.board().game.move_history.size();
            if (test.app_to_move()) test.click_free_point();
            if (!test.wait_past(moves) || test.board().game.game_over) return false;
        }
        return stones_of(test.board(), robot) >= stones;
    }
};

TEST_F(OffloadTest, TheAppPlaysTheRobotUntilItDropsAndThenTheServersEngineDoes) {
    keep_engine_speed(500);
    const std::string handle = fresh_handle("offloaded");
    make_account(handle, 1500);
    open_app(handle);
    ASSERT_TRUE(server_logged(handle, "kata_vps")) << "the App's speed never reached the server";
    accept_robot_challenge();
    ASSERT_TRUE(app->_offload) << "the robot game was not offloaded to the App";
    EXPECT_FALSE(app->_ai_mode) << "an offloaded game is the server's, not a relayed one";
    const int robot = app->_offload->bot_color;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return app->_offload && app->_offload->analysis &&
                   !board()._robot_katago_init_blocked();
        },
        kWaitMs))
        << "the App's analysis engine never got ready";

    test::TestClient& watcher = open_headless(fresh_handle("onlooker"));
    watcher.send(cloud::list_games());
    auto list = await(watcher, "game_list");
    ASSERT_TRUE(list);
    const auto games = cloud::read_game_list(*list);
    ASSERT_EQ(games.size(), 1u);
    watcher.send(cloud::spectate_join(games.front().no));
    ASSERT_TRUE(await(watcher, "spectate_state"));

    // The user's stones by clicks; the robot's come back from the server once the App sent them.
    const auto play_until_robot_has = [&](int stones) {
        return OffloadTest::play_until_robot_has(*this, stones);
    };
    ASSERT_TRUE(play_until_robot_has(2)) << "the App's robot did not play";
    EXPECT_TRUE(server_logged(handle, "is ready to play the robot"));
    const MoveRecord last_robot_stone = [&] {
        MoveRecord found;
        for (const MoveRecord& record : board().game.move_history) {
            if (record.player == robot && record.action == MoveAction::Move) found = record;
        }
        return found;
    }();
    EXPECT_TRUE(await(watcher, "move", [&](const Json& m) {
        return m.value("x", -1) == last_robot_stone.x && m.value("y", -1) == last_robot_stone.y;
    })) << "the watcher did not see the robot's stone";

    // The connection drops: the App's engine goes, and the server plays the robot.
    const std::shared_ptr<KataGoAnalysisEngine> robot_engine = app->_offload->analysis;
    ASSERT_TRUE(robot_engine->alive());
    ASSERT_GE(forwarder->drop_all(), 1) << "the App had no connection to cut";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->_offload; }, kWaitMs))
        << "the offloaded robot outlived the connection";
    ASSERT_TRUE(server_logged(kRobot, "the user's connection was lost"))
        << "the server did not take the robot over";
    EXPECT_FALSE(robot_engine->alive()) << "the App's robot engine was not stopped";

    // The App's new login gets the game back; the robot answers with the server's engine.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return app->cloud_connected() && board().net_mode &&
                   !board()._robot_katago_init_blocked();
        },
        kWaitMs))
        << "the game did not come back after the new login";
    const int before = stones_of(board(), robot);
    ASSERT_TRUE(play_until_robot_has(before + 2)) << "the server's engine did not play the robot";
    EXPECT_FALSE(app->_offload) << "the App took the robot back";
    watcher.clear();
    const int moves_seen_before = static_cast<int>(board().game.move_history.size());
    if (app_to_move()) click_free_point();
    EXPECT_TRUE(wait_past(static_cast<std::size_t>(moves_seen_before)));
    EXPECT_TRUE(await(watcher, "move")) << "the watcher no longer follows the game";
    close_app();
}

// The App's engine dies at its first query, so it never gets ready: the board stays blocked
// and no bot_ready goes out until the server, after its wait, plays the robot itself; the App
// hears it, lets the robot go and gives the board back to the user.
TEST_F(OffloadTest, AnAppWhoseEngineNeverGetsReadyLeavesTheRobotToTheServer) {
    struct ReadyWait {
        explicit ReadyWait(OffloadTest& test) : test_(test) { test_.set_ready_wait(1); }
        ~ReadyWait() { test_.set_ready_wait(300); }
        OffloadTest& test_;
    } short_wait(*this);
    const auto engine_dir = fake_engine_dir("die 1");
    use_engine_dir(engine_dir);
    keep_engine_speed(500, engine_dir);
    const std::string handle = fresh_handle("unready");
    make_account(handle, 1500);
    open_app(handle);
    ASSERT_TRUE(server_logged(handle, "kata_vps")) << "the App's speed never reached the server";
    accept_robot_challenge();
    ASSERT_TRUE(app->_offload) << "the robot game was not offloaded to the App";
    ASSERT_TRUE(server_logged(kRobot, "no bot_ready within")) << "the server waited on";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !app->_offload && !board()._robot_katago_init_blocked(); }, kWaitMs))
        << "the App kept the robot or the blocked board after the takeover";
    ASSERT_TRUE(play_until_robot_has(*this, 1)) << "the server's engine did not play the robot";
    close_app();
}

}  // namespace
}  // namespace jorvo::online
