// What a robot account's client and the robot conditions window must not get wrong: a search
// of the robot account's last game that answers late is not played in the next game, and a
// stored time the window's lists do not offer is shown as it is and kept by Save.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/app.h"
#include "base/lang.h"
#include "fake_scheduler.h"
#include "language_guard.h"
#include "message_boxes.h"
#include "store/window_settings.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/bot_settings_dialog.h"
#include "ui/widgets/value_combo.h"

namespace jorvo {
namespace {

using jorvo::testing::close_message_boxes;

constexpr int kWaitMs = 30000;

template <class T>
T* visible_top_level() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible()) return found;
    }
    return nullptr;
}

// A logged-in controller in virtual time; no server answers.
class RobotAccountTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<App>();
        app->set_scheduler(clock.scheduler());
        app->on_login_success(normalise_login_user(
            {{"handle_name", "robo"}, {"elo", 1500}, {"language", "ja"}}, get_language()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->login_in_progress(); }, kWaitMs));
        ASSERT_NE(app->go_board, nullptr);
    }
    void TearDown() override {
        close_message_boxes();
        app.reset();
    }

    jorvo::testing::LanguageGuard language;
    test::FakeScheduler clock;
    std::unique_ptr<App> app;
};

TEST_F(RobotAccountTest, ALateAnswerOfTheLastGameIsNotPlayedInTheNext) {
    app->_persona_bot_mode = true;
    // No engine is started here: the test gives the searches' answers itself.
    app->_persona_solo_booting = true;
    GoBoard& board = *app->go_board;

    app->_start_cloud_game(BLACK, "human", "1級", 1500);
    app->_persona_solo_start(std::nullopt, 50, std::nullopt);
    const int first_game = app->_persona_solo_game;
    app->_persona_solo_busy = true;  // the first game's search runs ...
    board.end_network_game();        // ... when that game ends
    app->_start_cloud_game(BLACK, "human", "1級", 1500);
    app->_persona_solo_start(std::nullopt, 50, std::nullopt);
    app->_persona_solo_busy = true;  // the new game's own search

    // The old search answers on the robot's turn of the new game.
    app->_persona_solo_apply(first_game, "D16");
    EXPECT_TRUE(board.game.move_history.empty()) << "the last game's move was played";
    EXPECT_TRUE(app->_persona_solo_busy) << "the late answer ended the new game's search";

    app->_persona_solo_apply(app->_persona_solo_game, "D16");
    ASSERT_EQ(board.game.move_history.size(), 1u);
    EXPECT_EQ(board.game.move_history[0].x, 3);
    EXPECT_FALSE(app->_persona_solo_busy);
}

TEST_F(RobotAccountTest, AStoredTimeOutsideTheListsShowsAsItIsAndSaveKeepsIt) {
    const App::BotSettingKeys keys = app->_bot_setting_keys();
    // "0分" and "∞" are main times the parser takes but the list does not offer; so is 45 s.
    for (const char* main_time : {"0分", "∞", "90分"}) {
        SCOPED_TRACE(main_time);
        app->_ws->save(keys.main_time, main_time);
        app->_ws->save(keys.byo_time, "45秒");
        app->_ws->save(keys.byo_periods, "3回");
        app->_show_ai_bot_settings();
        auto* window = visible_top_level<BotSettingsDialog>();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(current_value(window->main_time_box), main_time);
        EXPECT_TRUE(window->byo_time_box->isEnabled()) << "the window shows Fischer";
        EXPECT_EQ(current_value(window->byo_time_box), "45秒");
        EXPECT_EQ(current_value(window->byo_periods_box), "3回");
        QTest::mouseClick(window->save_button, Qt::LeftButton);
        EXPECT_EQ(app->_ws->load(keys.main_time), main_time) << "Save changed the main time";
        EXPECT_EQ(app->_ws->load(keys.byo_time), "45秒");
        close_message_boxes();
        QTest::qWait(10);
    }
    // Still offered: the lists' own choices.
    app->_ws->save(keys.main_time, "Fischer");
    app->_show_ai_bot_settings();
    auto* window = visible_top_level<BotSettingsDialog>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(current_value(window->main_time_box), "Fischer");
    EXPECT_EQ(find_value(window->main_time_box, "0分"), -1) << "an old value stayed in the list";
    EXPECT_FALSE(window->byo_time_box->isEnabled());
    window->close();
}

}  // namespace
}  // namespace jorvo
