// What would replace a running game on the board (File ▸ New and its Ctrl+N, File ▸ Open, the
// record list's Show) is refused with a notice while the game goes on; once the game is over
// the same commands work again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QTest>

#include "app/app.h"
#include "base/lang.h"
#include "fake_scheduler.h"
#include "language_guard.h"
#include "net/cloud_messages.h"
#include "store/user_database.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/kifu_dialog.h"

namespace jorvo {
namespace {

namespace cloud = net::cloud;
namespace fs = std::filesystem;

constexpr int kWaitMs = 30000;
const fs::path kRecord = fs::path(JORVO_SHARED_DATA_DIR) / "sgf/real/yenw-0009.sgf";

// The texts of the message boxes on screen, which are then closed.
std::vector<QString> take_message_boxes() {
    std::vector<QString> texts;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            texts.push_back(box->text());
            box->accept();
        }
    }
    return texts;
}

KifuDialog* open_record_list(App& app) {
    app.open_records_dialog();
    KifuDialog* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<KifuDialog*>(w);
        if (dialog && dialog->isVisible()) shown = dialog;
    }
    if (shown) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown->busy(); }, kWaitMs));
    }
    return shown;
}

void press_ctrl_n(App& app) {
    bool found = false;
    for (QShortcut* shortcut : app.root->findChildren<QShortcut*>()) {
        if (shortcut->key() == QKeySequence("Ctrl+N")) {
            emit shortcut->activated();
            found = true;
        }
    }
    ASSERT_TRUE(found) << "no Ctrl+N shortcut is bound";
}

class RunningGameGuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<App>();
        app->set_scheduler(clock.scheduler());
        app->on_login_success(normalise_login_user(
            {{"handle_name", "alice"}, {"elo", 1500}, {"language", "ja"}}, get_language()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->login_in_progress(); }, kWaitMs));
        ASSERT_NE(app->go_board, nullptr);
        ASSERT_NE(app->db, nullptr);
        const MoveHistory moves{MoveRecord::move(BLACK, 3, 3), MoveRecord::move(WHITE, 15, 15)};
        ASSERT_TRUE(app->db->save_game_record("alice", "", "aite", "", "黒中押し勝ち", 6.5, moves));
    }
    void TearDown() override {
        take_message_boxes();
        app.reset();
    }

    GoBoard& board() { return *app->go_board; }

    // A server game against "rival" in which the user plays White; rival has played one stone.
    void start_game() {
        app->_cloud_match_settings = {};
        app->_start_cloud_game(WHITE, "rival", "1級", 1500);
        ASSERT_TRUE(board().net_mode);
        Json clk = cloud::clock_snapshot({600, 0, 3, false}, {600, 0, 3, false});
        app->_handle_cloud_message(cloud::relayed_move(3, 3, clk));
        ASSERT_EQ(board().game.move_history.size(), 1u);
    }

    // The game is still on the board, untouched, and the user was told why.
    void expect_game_kept(const char* command) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(board().net_mode);
        EXPECT_FALSE(board().game.game_over);
        EXPECT_EQ(board().game.move_history.size(), 1u);
        EXPECT_EQ(board().white_name, "alice");
        const std::vector<QString> boxes = take_message_boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes.front(), QString::fromStdString(L("game_running_refused")));
    }

    using Json = nlohmann::json;
    jorvo::testing::LanguageGuard language;
    test::FakeScheduler clock;
    std::unique_ptr<App> app;
};

TEST_F(RunningGameGuardTest, NewOpenAndShowAreRefusedWhileTheGameRuns) {
    // A list opened while waiting for an opponent goes when the game starts.
    QPointer<KifuDialog> early = open_record_list(*app);
    ASSERT_NE(early, nullptr);
    start_game();
    EXPECT_TRUE(!early || !early->isVisible()) << "the record list stayed open into the game";

    press_ctrl_n(*app);
    expect_game_kept("Ctrl+N");
    app->_file_new();
    expect_game_kept("File > New");
    EXPECT_FALSE(app->_open_sgf_file(kRecord));
    expect_game_kept("File > Open");
    app->_file_open();
    expect_game_kept("File > Open before the file dialog");

    QPointer<KifuDialog> list = open_record_list(*app);
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->rows().empty());
    list->_choose(list->rows().front().id);
    list->_on_show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !take_message_boxes().empty() || !list; }, kWaitMs));
    EXPECT_TRUE(board().net_mode);
    EXPECT_EQ(board().game.move_history.size(), 1u);
}

TEST_F(RunningGameGuardTest, TheCommandsWorkAgainOnceTheGameIsOver) {
    start_game();
    app->_handle_cloud_message(cloud::relayed_resign("rival", Json::object()));
    ASSERT_TRUE(board().game.game_over);
    take_message_boxes();

    EXPECT_TRUE(app->_open_sgf_file(kRecord));
    EXPECT_FALSE(board().net_mode);
    EXPECT_GT(board()._replay_history.size(), 1u);
    press_ctrl_n(*app);
    EXPECT_TRUE(board()._replay_history.empty());
    EXPECT_TRUE(board().game.move_history.empty());
}

}  // namespace
}  // namespace jorvo
