// Games against the AI robot, played by the staged default engine on the App's side: the
// robot's conditions chosen in their window, the challenge accepted, real moves of the robot
// with both clocks counting on the App and reaching a watcher, the end by two passes counted
// and recorded; and the user's resignation, after which the engine is gone.

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "base/lang.h"
#include "core/result_text.h"
#include "core/sgf.h"
#include "core/time_control.h"
#include "engine/katago_files.h"
#include "net/cloud_messages.h"
#include "robot_fixture.h"
#include "store/window_settings.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/bot_settings_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"

namespace jorvo::online {
namespace {

namespace cloud = net::cloud;

BotSettingsDialog* visible_bot_settings_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<BotSettingsDialog*>(w);
        if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

// The watcher joins the App's robot game from the server's list.
void watch_robot_game(test::TestClient& watcher) {
    watcher.send(cloud::list_games());
    const auto list = watcher.take("game_list");
    ASSERT_TRUE(list);
    const auto games = cloud::read_game_list(*list);
    ASSERT_EQ(games.size(), 1u);
    watcher.send(cloud::spectate_join(games.front().no));
    const auto state = watcher.take("spectate_state");
    ASSERT_TRUE(state && state->value("ok", false)) << "the watcher could not join";
}

TEST_F(RobotGameTest, TheRobotsChallengeIsPlayedToTwoPassesWithTheClocksOnTheApp) {
    const std::string me = fresh_handle("yuki");
    make_account(me, 1500);
    open_app(me);

    // The conditions the robot is to offer, chosen in their window and kept for this user.
    app->_show_ai_bot_settings();
    BotSettingsDialog* window = visible_bot_settings_dialog();
    ASSERT_NE(window, nullptr) << "the robot conditions window did not open";
    window->main_time_box->setCurrentText("Fischer");
    EXPECT_FALSE(window->byo_time_box->isEnabled());
    EXPECT_FALSE(window->byo_periods_box->isEnabled());
    window->main_time_box->setCurrentText(QString::fromUtf8("2分"));
    EXPECT_TRUE(window->byo_time_box->isEnabled());
    window->byo_time_box->setCurrentText(QString::fromUtf8("10秒"));
    window->byo_periods_box->setCurrentText(QString::fromUtf8("3回"));
    QTest::mouseClick(window->save_button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return visible_bot_settings_dialog() == nullptr; }, kWaitMs));
    EXPECT_NE(message_box_titled(QString::fromStdString(L("ai_bot_settings_title"))), nullptr);
    close_message_boxes();
    EXPECT_EQ(app->_ws->load("bot_main_time__" + me), "2分");
    EXPECT_EQ(app->_ws->load("bot_byo_periods__" + me), "3回");

    test::TestClient& watcher = open_headless(fresh_handle("mimi"));
    const nlohmann::json offer = accept_robot_challenge();
    EXPECT_EQ(offer.value("main_time", 0), 120);
    EXPECT_EQ(offer.value("byo_time", 0), 10);
    EXPECT_EQ(offer.value("byo_periods", 0), 3);
    ASSERT_NO_FATAL_FAILURE(wait_engine_ready());
    EXPECT_FALSE(board()._robot_katago_init_blocked());
    EXPECT_TRUE(board()._timer_running);
    const int robot = *app->_ai_color;
    ASSERT_NO_FATAL_FAILURE(watch_robot_game(watcher));

    // Two stones of the user, then passes until the robot passes back.
    int placed = 0;
    int robot_stones = 0;
    for (int turn = 0; turn < 300 && !board().game.game_over; ++turn) {
        const std::size_t before = board().game.move_history.size();
        if (robot_to_move()) {
            ASSERT_TRUE(wait_past(before)) << "the robot did not answer";
            const MoveRecord& last = board().game.move_history.back();
            if (last.player == robot && last.action == MoveAction::Move) ++robot_stones;
            continue;
        }
        ASSERT_TRUE(app_to_move());
        if (placed < 2) {
            click_free_point();
            ++placed;
        } else {
            QTest::mouseClick(board().btn_pass, Qt::LeftButton);
        }
        ASSERT_EQ(board().game.move_history.size(), before + 1) << "the user's turn played nothing";
    }
    ASSERT_TRUE(board().game.game_over) << "the game did not end by two passes";
    EXPECT_GT(robot_stones, 5);
    const MoveHistory& moves = board().game.move_history;
    ASSERT_GE(moves.size(), 2u);
    EXPECT_EQ(moves[moves.size() - 1].action, MoveAction::Pass);
    EXPECT_EQ(moves[moves.size() - 2].action, MoveAction::Pass);
    EXPECT_FALSE(app->_ai_mode);
    EXPECT_EQ(app->_ai_worker, nullptr);

    // Both clocks counted on the App, and the watcher saw them every second and with the moves.
    const ClockState black = clock_state(*board().timer_black);
    const ClockState white = clock_state(*board().timer_white);
    EXPECT_LT(black.remaining + white.remaining, 240);
    std::optional<Json> last_clk;
    int clock_messages = 0;
    int robot_moves_seen = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const Json& m : watcher.kept()) {
                if (m.value("type", "") == "game_end") return true;
            }
            return false;
        },
        kWaitMs))
        << "the watcher never heard the end";
    for (const Json& m : watcher.kept()) {
        const std::string type = m.value("type", "");
        if (type == "clock") ++clock_messages;
        if (type == "move") ++robot_moves_seen;
        if (m.contains("clk")) last_clk = m["clk"];
    }
    EXPECT_GT(clock_messages, 0) << "no clock reached the watcher";
    EXPECT_GE(robot_moves_seen, robot_stones);
    ASSERT_TRUE(last_clk);
    const cloud::ClockSnapshot seen = cloud::read_clock_snapshot({{"clk", *last_clk}});
    ASSERT_TRUE(seen.b && seen.w);
    EXPECT_EQ(seen.b->remaining, black.remaining);
    EXPECT_EQ(seen.w->remaining, white.remaining);

    // The count on the board, and the server's record of the game with its moves.
    const QString result = board_message();
    EXPECT_TRUE(result.contains(QString::fromUtf8("勝ち"))) << result.toStdString();
    const auto records = wait_for_records(me, 1);
    ASSERT_EQ(records.size(), 1u) << "the server kept no record of the robot game";
    EXPECT_EQ(robot == BLACK ? records[0].black_name : records[0].white_name, kRobot);
    EXPECT_NE(records[0].result.find("勝ち"), std::string::npos) << records[0].result;
    EXPECT_EQ(_parse_sgf_text(record_sgf(me, records[0].game_id)).moves, moves);
}

TEST_F(RobotGameTest, TheUserResignsAndTheRobotsEngineIsStopped) {
    const std::string me = fresh_handle("hana");
    make_account(me, 1500);
    open_app(me);
    accept_robot_challenge();
    ASSERT_NO_FATAL_FAILURE(wait_engine_ready());
    EXPECT_EQ(gtp_engine_children(), 1);
    const int robot = *app->_ai_color;
    if (robot_to_move()) {
        ASSERT_TRUE(wait_past(0));
    }
    click_free_point();
    ASSERT_TRUE(wait_past(board().game.move_history.size())) << "the robot did not answer";
    ASSERT_TRUE(app_to_move());

    QTest::mouseClick(board().btn_resign, Qt::LeftButton);
    ASSERT_TRUE(board().resign_confirm_visible());
    auto* yes = board().canvas->findChild<QPushButton*>("resignYes");
    ASSERT_NE(yes, nullptr);
    QTest::mouseClick(yes, Qt::LeftButton);
    EXPECT_TRUE(board().game.game_over);
    EXPECT_FALSE(app->_ai_mode);
    EXPECT_TRUE(QTest::qWaitFor([] { return gtp_engine_children() == 0; }, kWaitMs))
        << "the robot's engine outlived its game";

    const auto records = wait_for_records(me, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].result, resignation_result_text(robot));
    // The server let the pairing go: the robot challenges the user again.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return app->_current_offer_dialog && app->_current_offer_dialog->isVisible() &&
                   !app->_current_offer_dialog->get_offers().empty();
        },
        kWaitMs))
        << "no new challenge: the server still counts the user as playing";
}

TEST_F(RobotGameTest, TheUsersClockRunningOutOnTheAppEndsTheGameOnTime) {
    const std::string me = fresh_handle("riku");
    make_account(me, 1500);
    open_app(me);
    // No main time and one short period: whoever is to move has ten seconds.
    app->_ws->save("bot_main_time__" + me, "0分");
    app->_ws->save("bot_byo_time__" + me, "10秒");
    app->_ws->save("bot_byo_periods__" + me, "1回");
    app->_send_bot_conditions_to_server();
    const nlohmann::json offer = accept_robot_challenge();
    ASSERT_EQ(offer.value("main_time", -1), 0);
    ASSERT_NO_FATAL_FAILURE(wait_engine_ready());
    const int robot = *app->_ai_color;
    if (robot_to_move()) {
        ASSERT_TRUE(wait_past(0));
    }
    // A game without a stone leaves no record: as Black the user plays one first.
    if (board().game.move_history.empty()) {
        click_free_point();
        ASSERT_TRUE(wait_past(1)) << "the robot did not answer";
    }
    ASSERT_TRUE(app_to_move());

    // The user moves no more; only the App's own clock can end the game.
    const QString message = board_message();
    EXPECT_TRUE(board().game.game_over);
    EXPECT_EQ(board().game.winner, robot);
    EXPECT_FALSE(app->_ai_mode);
    EXPECT_TRUE(message.contains(QString::fromUtf8("あなたの負け"))) << message.toStdString();
    const auto records = wait_for_records(me, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].result, timeout_result_text(robot));
}

TEST_F(RobotGameTest, TheRobotsResignationIsTheUsersWinOnTheServerToo) {
    // An engine that resigns at its first move, as a robot far behind does.
    use_engine_dir(fake_engine_dir("answer genmove = resign"));
    const std::string me = fresh_handle("mei");
    make_account(me, 1500);
    open_app(me);
    accept_robot_challenge();
    ASSERT_NO_FATAL_FAILURE(wait_engine_ready());
    // The server cannot vouch for a robot this client computes: the game is announced unrated.
    const QString unrated = QString::fromStdString(L("title_unrated"));
    EXPECT_TRUE(app->root->windowTitle().contains(unrated))
        << app->root->windowTitle().toStdString();
    const int user = *board().my_color;
    if (app_to_move()) click_free_point();

    const QString message = board_message();
    EXPECT_TRUE(message.contains(QString::fromUtf8(kRobot))) << message.toStdString();
    EXPECT_TRUE(board().game.game_over);
    EXPECT_EQ(board().game.winner, user);
    EXPECT_FALSE(app->_ai_mode);
    const auto records = wait_for_records(me, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].result, resignation_result_text(user));
    EXPECT_TRUE(QTest::qWaitFor([] { return gtp_engine_children() == 0; }, kWaitMs));
    // The robot's resignation, sent by this client, changes no rating, here or on the server.
    press_board_message_ok();
    EXPECT_EQ(app->current_user->elo_rating, 1500);
    EXPECT_EQ(server_rating(me), 1500);
}

// How many genmove commands the engine has been sent so far, from the GTP log.
int genmoves_sent(const std::filesystem::path& home) {
    std::ifstream log(home / GTP_LOG_NAME);
    int count = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.find(">> genmove") != std::string::npos) ++count;
    }
    return count;
}

TEST_F(RobotGameTest, TheWinRateSearchsPassIsTakenOnlyForThePositionItWasFoundFor) {
    const std::string me = fresh_handle("sora");
    make_account(me, 1500);
    open_app(me);
    // No search of its own runs, so the best move is only what the test puts there.
    app->show_winrate_on = false;
    accept_robot_challenge();
    ASSERT_NO_FATAL_FAILURE(wait_engine_ready());
    const int robot = *app->_ai_color;
    if (robot_to_move()) {
        ASSERT_TRUE(wait_past(0));
    }

    // A pass found for the position before the user's stone says nothing about the one after.
    board()._katago_best_move = "pass";
    board()._katago_best_move_moves = board().game.move_history.size();
    int asked = genmoves_sent(home_.path());
    click_free_point();
    ASSERT_TRUE(wait_past(board().game.move_history.size())) << "the robot did not answer";
    EXPECT_EQ(board().game.move_history.back().player, robot);
    EXPECT_EQ(board().game.move_history.back().action, MoveAction::Move);
    EXPECT_EQ(genmoves_sent(home_.path()), asked + 1);

    // One found for the position the robot is to answer: it passes without asking the engine.
    asked = genmoves_sent(home_.path());
    board()._katago_best_move = "PASS";
    board()._katago_best_move_moves = board().game.move_history.size() + 1;
    click_free_point();
    ASSERT_TRUE(wait_past(board().game.move_history.size())) << "the robot did not answer";
    EXPECT_EQ(board().game.move_history.back().player, robot);
    EXPECT_EQ(board().game.move_history.back().action, MoveAction::Pass);
    EXPECT_EQ(genmoves_sent(home_.path()), asked);
}

}  // namespace
}  // namespace jorvo::online
