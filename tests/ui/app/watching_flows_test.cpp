// Watching as the controller makes it of the server's messages, without a server: which states
// it takes, the game it rebuilds from one (a bad move skipped, passes kept), the win rates, and
// the ends it shows — a time-out, two passes counted after three seconds, the Watch button.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/app.h"
#include "base/lang.h"
#include "fake_scheduler.h"
#include "language_guard.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/watch_list_dialog.h"

namespace jorvo {
namespace {

using Json = nlohmann::json;

// Upper bound in milliseconds for qWaitFor, which returns as soon as its condition holds, so the
// full time is spent only when a wait fails.
constexpr int kWaitMs = 30000;

// Both sides get the same untouched byo-yomi reserve and differ only in main time, so a test can
// tell from `remaining` alone whose clock was set.
Json clk(int black, int white) {
    auto side = [](int remaining) {
        return Json{{"remaining", remaining},
                    {"byo_remaining", 30},
                    {"byo_periods_left", 3},
                    {"in_byoyomi", false}};
    };
    return {{"b", side(black)}, {"w", side(white)}};
}

// The clocks in `clk` (250 and 280) differ on purpose from the 300 of `main_time`: a test that
// reads 250 knows that the running clock was taken and not the full time. A `white_elo` of 0
// stands for a player without a rating. With `ok` false the same state counts as refused.
Json state(Json moves, bool ok = true) {
    return {{"type", "spectate_state"},
            {"ok", ok},
            {"no", 7},
            {"black", "kuro"},
            {"white", "shiro"},
            {"black_elo", 1800},
            {"white_elo", 0},
            {"tc",
             {{"main_time", 300},
              {"byo_time", 30},
              {"byo_periods", 3},
              {"komi", 6.5},
              {"time_control", "byoyomi"}}},
            {"moves", std::move(moves)},
            {"clk", clk(250, 280)},
            {"black_form", 55.5},
            {"white_form", 44.5}};
}

// x is the column and y the row, while the board is indexed row first: a stone with x 16 and y 3
// is found at `board()[3][16]`.
Json stone(const char* from, int x, int y) {
    return {{"type", "move"}, {"from", from}, {"x", x}, {"y", y}};
}

Json pass(const char* from) {
    return {{"type", "pass"}, {"from", from}};
}

class SpectatingFlowsTest : public ::testing::Test {
  protected:
    // The fake scheduler goes in before the login, so that what the login and the game screen
    // schedule already runs on the test's clock. A failed ASSERT here makes gtest skip the test
    // body, so the tests may use the board without checking it.
    void SetUp() override {
        set_language("ja");
        app = std::make_unique<App>();
        app->set_scheduler(clock.scheduler());
        app->on_login_success(normalise_login_user(
            {{"handle_name", "miru"}, {"elo", 1500}, {"language", "ja"}}, "ja"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->login_in_progress(); }, kWaitMs));
        ASSERT_NE(app->go_board, nullptr);
    }
    void TearDown() override { app.reset(); }

    GoBoard& board() { return *app->go_board; }
    // Empty when the canvas has no result button, so the tests can use it both to read the result
    // and to wait for one to appear.
    QString overlay_text() {
        auto* button = board().canvas->findChild<QPushButton*>("boardOverlayButton");
        return button ? button->text() : QString();
    }

    // Members are destroyed in reverse order, so the controller would go before the clock and the
    // language guard it runs under; TearDown already ends it earlier.
    testing::LanguageGuard language;
    test::FakeScheduler clock;
    std::unique_ptr<App> app;
};

TEST_F(SpectatingFlowsTest, RefusedStatesAndStatesDuringTheUsersOwnGameChangeNothing) {
    app->_handle_cloud_message(state(Json::array({stone("kuro", 3, 3)}), false));
    EXPECT_FALSE(board()._spectating);
    EXPECT_TRUE(board().game.move_history.empty());

    // A valid state, the same as above but with `ok` true, now arrives while the user plays Black;
    // colour and empty history show that the own game was kept.
    app->_cloud_match_settings = MatchSettings{};
    app->_start_cloud_game(BLACK, "rival", "1級", 1500);
    app->_handle_cloud_message(state(Json::array({stone("kuro", 3, 3)})));
    EXPECT_FALSE(board()._spectating);
    EXPECT_EQ(board().my_color, std::optional<int>(BLACK));
    EXPECT_TRUE(board().game.move_history.empty());
}

TEST_F(SpectatingFlowsTest, TheStateRebuildsTheGameAndLaterMessagesFollowItToATimeOut) {
    // A stone on an occupied point is skipped; the rest of the game is still shown.
    app->_handle_cloud_message(
        state(Json::array({stone("kuro", 3, 3), pass("shiro"), stone("kuro", 3, 3),
                           stone("kuro", 15, 15), stone("shiro", 4, 4), pass("kuro")})));
    ASSERT_TRUE(board()._spectating);
    EXPECT_TRUE(app->_spectating);
    EXPECT_EQ(app->_spectate_no, std::optional<int>(7));
    // Six messages were sent and the third, on the taken point 3,3, was dropped; the two passes
    // count as entries, which leaves five.
    ASSERT_EQ(board().game.move_history.size(), 5u);
    EXPECT_EQ(board().game.board()[3][3], BLACK);
    EXPECT_EQ(board().game.board()[15][15], BLACK);
    EXPECT_EQ(board().game.current_player, WHITE) << "Black passed last";
    EXPECT_FALSE(board().game.game_over);
    EXPECT_EQ(board().black_name, "kuro");
    EXPECT_FALSE(board().black_rank_label->text().isEmpty());
    EXPECT_TRUE(board().white_rank_label->text().isEmpty()) << "no rating, no rank";
    ASSERT_TRUE(board().timer_black);
    EXPECT_EQ(clock_state(*board().timer_black).remaining, 250);
    EXPECT_EQ(board().black_winrate_label->text(), "55.5%");
    // The rates are the server's: nothing is said of this client's judge.
    EXPECT_FALSE(board().judge_note_label->isVisibleTo(&board()));
    EXPECT_EQ(board().btn_spectate->text().toStdString(), L("btn_spectate_stop"));
    EXPECT_EQ(app->_busy_told, std::optional<bool>(true));
    EXPECT_TRUE(app->_clock_viewer());

    app->_handle_cloud_message({{"type", "form"}, {"b", 61.2}, {"w", 38.8}});
    EXPECT_EQ(board().white_winrate_label->text(), "38.8%");
    // The message names no player: the stone goes to the side whose turn it is, here White,
    // because Black's pass ended the rebuilt list.
    app->_handle_cloud_message({{"type", "move"}, {"x", 16}, {"y", 3}, {"clk", clk(240, 270)}});
    EXPECT_EQ(board().game.board()[3][16], WHITE);
    EXPECT_EQ(clock_state(*board().timer_white).remaining, 270);
    EXPECT_EQ(board().black_winrate_label->text(), "61.2%") << "a stone keeps the server's rates";

    app->_handle_cloud_message({{"type", "timeout"}, {"player", "black"}, {"clk", clk(0, 270)}});
    EXPECT_EQ(overlay_text(), QString::fromUtf8("黒の時間切れ負け"));
    EXPECT_FALSE(board()._spectating);
    EXPECT_FALSE(board().net_mode);
    EXPECT_EQ(app->_busy_told, std::optional<bool>(false));
    EXPECT_EQ(board().btn_spectate->text().toStdString(), L("btn_spectate"));
    // What the server still sends of that game changes nothing on the board.
    app->_handle_cloud_message({{"type", "game_end"}, {"clk", clk(0, 270)}});
    // The point 9,9 is free, so only the end of the watching can keep this stone off. The history
    // stays at six: five rebuilt entries and the one followed stone.
    app->_handle_cloud_message({{"type", "move"}, {"x", 9}, {"y", 9}});
    // Longer than the three seconds a count waits, so that a count wrongly scheduled by the late
    // messages would have run and replaced the time-out text.
    clock.advance(5000);
    EXPECT_EQ(board().game.move_history.size(), 6u);
    EXPECT_EQ(overlay_text(), QString::fromUtf8("黒の時間切れ負け"));
}

TEST_F(SpectatingFlowsTest, TwoPassesAreCountedAfterThreeSecondsAndTheWatchButtonStopsAtOnce) {
    app->_handle_cloud_message(state(Json::array({stone("kuro", 3, 3), stone("shiro", 15, 15)})));
    ASSERT_TRUE(board()._spectating);
    app->_handle_cloud_message({{"type", "pass"}, {"clk", clk(250, 280)}});
    app->_handle_cloud_message({{"type", "pass"}, {"clk", clk(250, 280)}});
    EXPECT_TRUE(board().game.game_over);
    // Together with the single millisecond further down this checks the exact limit: at 2999 the
    // game is still watched, at 3000 the count may start.
    clock.advance(2999);
    EXPECT_TRUE(board()._spectating) << "the count waits three seconds";
    clock.advance(1);
    // The fake clock only starts the count; its result is awaited in real time with the event loop
    // running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay_text().isEmpty(); }, kWaitMs));
    EXPECT_FALSE(board()._spectating);
    EXPECT_FALSE(board()._overlay_visible) << "the count is no result box of the user's";

    // Watching another game, stopped by the Watch button: the stones stay, the clocks go.
    app->_handle_cloud_message(state(Json::array({stone("kuro", 9, 9)})));
    ASSERT_TRUE(board()._spectating);
    EXPECT_FALSE(board().board_overlay_visible()) << "the last game's result went with it";
    QTest::mouseClick(board().btn_spectate, Qt::LeftButton);
    EXPECT_FALSE(board()._spectating);
    EXPECT_FALSE(app->_spectating);
    // One stone was in this state, against two stones and two passes in the game before, so a size
    // of 1 also shows that the earlier history was replaced.
    EXPECT_EQ(board().game.move_history.size(), 1u);
    EXPECT_EQ(board().black_time_label->text(), "00:00");
    EXPECT_TRUE(board().black_winrate_label->text().isEmpty());
    EXPECT_FALSE(board().timer_black.has_value());
    EXPECT_EQ(app->_spectator_dialog, nullptr) << "stopping opens no list";
}

}  // namespace
}  // namespace jorvo
