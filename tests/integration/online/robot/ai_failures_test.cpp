// Every way the robot's engine can fail, provoked by the fake engine (or a folder that lacks a
// part) in the robot games the App accepts one after another: each ends the game with the
// error box and its message, takes the "準備中" notice away and frees the user for the next
// challenge; none of them is recorded or changes the rating.

#include <QMessageBox>
#include <QTest>

#include "net/api_records.h"
#include "online_fixture.h"
#include "robot_fixture.h"
#include "ui/board/go_board.h"

namespace jorvo::online {
namespace {

struct Failure {
    const char* what;
    const char* mode;  // the fake engine's behaviour
    bool with_engine;
    bool with_model;
    const char* message;  // the start of the message after "KataGoの起動に失敗しました:\n"
};

TEST_F(RobotGameTest, EachEngineFailureEndsTheGameWithItsMessage) {
    const Failure failures[] = {
        {"no engine", "canned", false, true, "KataGoが見つかりません: "},
        {"no model", "canned", true, false, "モデルファイルが見つかりません: "},
        {"boardsize", "die_at boardsize", true, true, "KataGo初期化失敗: boardsize 応答なし"},
        {"komi", "die_at komi", true, true, "KataGo初期化失敗: komi 応答なし"},
        {"clear_board", "die_at clear_board", true, true, "KataGo初期化失敗: clear_board 応答なし"},
        {"name", "die_at name", true, true, "KataGo初期化確認に失敗しました（name応答なし）"},
        {"genmove dies", "die_at genmove", true, true, "KataGoが応答しませんでした（genmove失敗）"},
        {"genmove answers no move", "answer genmove = zz99", true, true,
         "KataGoで手の生成に失敗しました"},
    };
    const std::string me = fresh_handle("kaede");
    make_account(me, 1500);
    open_app(me);
    const QString title = QString::fromUtf8("AI エラー");
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        use_engine_dir(fake_engine_dir(failure.mode, failure.with_engine, failure.with_model));
        accept_robot_challenge();
        ASSERT_TRUE(board().net_mode);
        // The engine's move is asked for once it is the robot's turn.
        if (app_to_move()) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return app->_ai_katago || message_box_titled(title); }, kWaitMs));
            if (!message_box_titled(title)) click_point(3, 3);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return message_box_titled(title) != nullptr; }, kWaitMs))
            << "no error box";
        const QString text = message_box_titled(title)->text();
        const QString expected =
            QString::fromUtf8("KataGoの起動に失敗しました:\n") + QString::fromUtf8(failure.message);
        EXPECT_TRUE(text.startsWith(expected)) << text.toStdString();
        EXPECT_FALSE(board().net_mode);
        EXPECT_FALSE(app->_ai_mode);
        EXPECT_FALSE(board()._robot_katago_init_blocked());
        EXPECT_TRUE(canvas_texts(board(), ENGINE_INIT_OVERLAY_TAG).isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([] { return gtp_engine_children() == 0; }, kWaitMs))
            << "the failed engine was left running";
        // Nobody's game: not the user's own result to count, record or rate.
        EXPECT_FALSE(board()._own_result_pending);
        close_message_boxes();
    }
    // Eight games that failed, and nothing of them stays: no rating change, no record.
    EXPECT_EQ(server_rating(me), 1500);
    EXPECT_EQ(app->current_user->elo_rating, 1500);
    const auto records = net::api_kifu_list(shared_server->base_url(), login_token(me), me)
                             .value_or(std::vector<net::ServerRecordRow>{});
    EXPECT_TRUE(records.empty()) << records.size() << " records of games that failed";
}

}  // namespace
}  // namespace jorvo::online
