// A robot game outlives the App's connection and the App itself: the connection is cut right as
// the user plays (the stone never reaches the server), the board waits under the reconnecting
// notice and then sends what the server lacks; later the App is closed mid-game and a new one
// gets the game back, starts the robot's engine on the position and plays on. The game ends
// with the server's record of every move, and the rating stays as it was (a robot game the
// user's client computes is not rated).

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "base/lang.h"
#include "core/result_text.h"
#include "core/sgf.h"
#include "robot_fixture.h"
#include "ui/board/go_board.h"

namespace jorvo::online {
namespace {

int stones_of(const GoBoard& board, int colour) {
    int count = 0;
    for (const MoveRecord& record : board.game.move_history) {
        if (record.player == colour && record.action == MoveAction::Move) ++count;
    }
    return count;
}

class RobotResumeTest : public RobotGameTest {
  protected:
    // The user's stones by clicks until the robot has `stones` on the board; the user is to
    // move afterwards, with no search of the robot on its way.
    void play_until_robot_has(int stones) {
        const int robot = *app->_ai_color;
        for (int turn = 0; turn < 20 && stones_of(board(), robot) < stones; ++turn) {
            const auto moves = board().game.move_history.size();
            if (app_to_move()) click_free_point();
            ASSERT_TRUE(wait_past(moves)) << "the robot did not answer";
            ASSERT_FALSE(board().game.game_over);
        }
        ASSERT_GE(stones_of(board(), robot), stones);
        ASSERT_TRUE(QTest::qWaitFor([&] { return app_to_move() && !app->_ai_thinking; }, kWaitMs));
    }
};

TEST_F(RobotResumeTest, TheGameOutlivesACutConnectionAndANewAppAndEndsWithItsRecord) {
    const std::string me = fresh_handle("sora");
    make_account(me, 1500);
    // The connection comes back a while after a loss: time to see the board wait.
    open_app(me, std::chrono::milliseconds(1500));
    accept_robot_challenge();
    ASSERT_NO_FATAL_FAILURE(wait_engine_ready());
    const int robot = *app->_ai_color;
    ASSERT_NO_FATAL_FAILURE(play_until_robot_has(2));

    // The cut comes as the user plays: the stone is on the board, not on the server.
    const std::size_t before_cut = board().game.move_history.size();
    ASSERT_GE(forwarder->drop_all(), 1) << "the App had no connection to cut";
    click_free_point();
    ASSERT_EQ(board().game.move_history.size(), before_cut + 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return board()._robot_katago_init_blocked() &&
                   canvas_texts(board(), ENGINE_INIT_OVERLAY_TAG)
                       .contains(QString::fromStdString(L("net_reconnecting")));
        },
        kWaitMs))
        << "no sign of the lost connection";
    EXPECT_TRUE(board().net_mode) << "the game ended with the connection";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app->cloud_connected() && !board()._robot_katago_init_blocked(); }, kWaitMs))
        << "the game did not come back: "
        << canvas_texts(board(), ENGINE_INIT_OVERLAY_TAG).toStdString();
    EXPECT_TRUE(app->_ai_mode);
    EXPECT_GE(board().game.move_history.size(), before_cut + 1) << "the user's stone was lost";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !robot_to_move(); }, kWaitMs))
        << "the robot did not answer the stone played as the connection went";
    ASSERT_NO_FATAL_FAILURE(play_until_robot_has(stones_of(board(), robot) + 1));

    // A new App: the game comes back after its login, and a new engine plays the robot.
    const MoveHistory at_leaving = board().game.move_history;
    close_app();
    ASSERT_TRUE(QTest::qWaitFor([] { return gtp_engine_children() == 0; }, kWaitMs));
    open_app(me);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return board().net_mode && app->_ai_katago && !board()._robot_katago_init_blocked();
        },
        kWaitMs))
        << "the robot game did not come back with its engine";
    EXPECT_EQ(board().game.move_history, at_leaving);
    EXPECT_EQ(*app->_ai_color, robot);
    EXPECT_EQ(gtp_engine_children(), 1);
    ASSERT_NO_FATAL_FAILURE(play_until_robot_has(stones_of(board(), robot) + 1));

    // The user resigns: the server's record holds every stone of both Apps.
    const MoveHistory played = board().game.move_history;
    QTest::mouseClick(board().btn_resign, Qt::LeftButton);
    ASSERT_TRUE(board().resign_confirm_visible());
    auto* yes = board().canvas->findChild<QPushButton*>("resignYes");
    ASSERT_NE(yes, nullptr);
    QTest::mouseClick(yes, Qt::LeftButton);
    const auto records = wait_for_records(me, 1);
    ASSERT_EQ(records.size(), 1u) << "the server kept no record of the game";
    EXPECT_EQ(records[0].result, resignation_result_text(robot));
    const auto sgf = _parse_sgf_text(record_sgf(me, records[0].game_id));
    EXPECT_EQ(sgf.moves, played) << "the server's record is not the game played";
    EXPECT_EQ(server_rating(me), 1500) << "a robot game the App computed changed the rating";
    EXPECT_EQ(app->current_user->elo_rating, 1500);
}

// The robot's engine dies while the connection is down: the App tells of it at once, and the
// server, which kept the game, hears when it gives the game back that it ended without a result
// (after the stone it missed); the game does not come back to the board.
TEST_F(RobotResumeTest, AnEngineThatDiesWhileTheConnectionIsDownEndsTheGameWithoutAResult) {
    use_engine_dir(fake_engine_dir("die_at genmove"));
    const std::string me = fresh_handle("kumo");
    make_account(me, 1500);
    open_app(me, std::chrono::milliseconds(3000));
    const QString title = QString::fromUtf8("AI エラー");
    // The engine dies at its first genmove: the user has to be Black to play first.
    for (int game = 0; game < 8; ++game) {
        accept_robot_challenge();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return app->_ai_katago || message_box_titled(title) != nullptr; }, kWaitMs));
        if (!robot_to_move() && !message_box_titled(title)) break;
        ASSERT_TRUE(QTest::qWaitFor([&] { return message_box_titled(title) != nullptr; }, kWaitMs));
        close_message_boxes();
    }
    ASSERT_TRUE(app->_ai_katago && app_to_move()) << "the user never played Black";

    ASSERT_GE(forwarder->drop_all(), 1) << "the App had no connection to cut";
    click_free_point();
    ASSERT_TRUE(QTest::qWaitFor([&] { return message_box_titled(title) != nullptr; }, kWaitMs))
        << "the engine's death was not told";
    EXPECT_FALSE(app->cloud_connected()) << "the engine died after the connection was back";
    EXPECT_FALSE(board().net_mode);
    close_message_boxes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->cloud_connected(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::ifstream in(shared_server->data_dir() / "logs" / "jorvo_server.log");
            for (std::string line; std::getline(in, line);) {
                if (line.find(me + "'s engine failed") != std::string::npos) return true;
            }
            return false;
        },
        kWaitMs))
        << "the server never heard that the game ended";
    EXPECT_FALSE(board().net_mode) << "the game came back to the board";
    EXPECT_FALSE(app->_ai_mode);
    EXPECT_EQ(server_rating(me), 1500);
}

}  // namespace
}  // namespace jorvo::online
