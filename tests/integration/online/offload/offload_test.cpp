// An offloaded robot game: the server hands the robot of a user whose App reported its engine's
// speed to that App, which computes the robot's moves with its analysis engine and submits them;
// the server applies them and echoes them to the App and a watcher as ordinary moves. When the
// App's connection drops, the App lets its engine go and the server's own engine plays the robot
// until the App is back: it gets the game back after its new login, starts its engine again and
// plays the robot on. An engine that fails ends the game without a result.

#include <QMessageBox>
#include <QTest>

#include "engine/katago_analysis.h"
#include "net/api_records.h"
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

TEST_F(OffloadTest, TheAppPlaysTheRobotAndTakesItBackAfterALostConnection) {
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

    // The App's new login gets the game back, and with it the robot once its engine is ready.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return app->cloud_connected() && board().net_mode &&
                   !board()._robot_katago_init_blocked() && app->_offload &&
                   app->_offload->analysis;
        },
        kWaitMs))
        << "the App did not take the robot back after its new login";
    ASSERT_TRUE(server_logged(handle, "is back and plays the robot again"));
    EXPECT_EQ(analysis_engine_children(), 1);
    const int before = stones_of(board(), robot);
    ASSERT_TRUE(play_until_robot_has(before + 2)) << "the robot did not play on";
    watcher.clear();
    const int moves_seen_before = static_cast<int>(board().game.move_history.size());
    if (app_to_move()) click_free_point();
    EXPECT_TRUE(wait_past(static_cast<std::size_t>(moves_seen_before)));
    EXPECT_TRUE(await(watcher, "move")) << "the watcher no longer follows the game";
    close_app();
}

// The App's engine cannot start (no model) or dies at its first query: the App shows the
// engine's message and the game ends without a result, at once and for the server too; nothing
// of it is recorded or rated.
TEST_F(OffloadTest, AnOffloadedRobotWhoseEngineFailsEndsTheGameWithoutAResult) {
    const struct {
        const char* what;
        const char* mode;
        bool with_model;
        const char* message;
    } failures[] = {
        {"no model", "canned", false, "モデルファイルが見つかりません: "},
        {"dies at once", "die 1", true, "KataGoが応答しませんでした（解析エンジン）"},
    };
    const std::string handle = fresh_handle("unready");
    make_account(handle, 1500);
    const QString title = QString::fromUtf8("AI エラー");
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        const auto engine_dir = fake_engine_dir(failure.mode, true, failure.with_model);
        use_engine_dir(engine_dir);
        keep_engine_speed(500, engine_dir);
        open_app(handle);
        ASSERT_TRUE(server_logged(handle, "kata_vps"))
            << "the App's speed never reached the server";
        accept_robot_challenge();
        ASSERT_TRUE(QTest::qWaitFor([&] { return message_box_titled(title) != nullptr; }, kWaitMs))
            << "no error box";
        EXPECT_TRUE(message_box_titled(title)->text().startsWith(
            QString::fromUtf8("KataGoの起動に失敗しました:\n") +
            QString::fromUtf8(failure.message)))
            << message_box_titled(title)->text().toStdString();
        EXPECT_FALSE(app->_offload);
        EXPECT_FALSE(board().net_mode);
        EXPECT_FALSE(board()._robot_katago_init_blocked());
        EXPECT_FALSE(board()._own_result_pending);
        close_message_boxes();
        close_app();
    }
    EXPECT_TRUE(server_logged(handle, "ended without a result"));
    EXPECT_EQ(server_rating(handle), 1500);
    const auto records = net::api_kifu_list(shared_server->base_url(), login_token(handle), handle)
                             .value_or(std::vector<net::ServerRecordRow>{});
    EXPECT_TRUE(records.empty()) << records.size() << " records of games that failed";
}

}  // namespace
}  // namespace jorvo::online
