/*
 * Drives a GoBoard through clicks, buttons and network handlers, then checks the board's state and
 * what the recording host received: messages sent, results saved, ratings updated.
 * setup_network_game starts a game with the user's colour as its first argument; clicks then play
 * for that colour and the handle_network_ methods for the opponent. Delays pass only when a test
 * calls time.advance, but a count finishes outside that clock, so its end is awaited with
 * wait_until. When a result message is shown, the result is saved first and the rating follows
 * only after OK, which is why tests look at the host on both sides of click_message_box_ok.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <atomic>

#include "base/lang.h"
#include "board_fixture.h"
#include "recording_host.h"
#include "ui/effects/fireworks.h"
#include "ui_test_env.h"

namespace jorvo {
namespace {

using namespace test;

class BoardEventsTest : public testing::Test {
  protected:
    // The language is set before the board is built because the expected texts are Japanese. The
    // arguments of set_players are name and rank for Black, then for White; the ranks stay empty
    // here.
    void SetUp() override {
        set_language("ja");
        board = make_board(time, &host, simple_count_services());
        board->set_players("Kuro", "", "Shiro", "");
    }
    // The clock is stopped while the board still exists, so a test may end in the middle of a
    // running game.
    void TearDown() override {
        board->_stop_timer();
        board.reset();
    }

    // Takes board coordinates from 0 to 18 and goes through on_click with a pixel position, so the
    // hit test for intersections is exercised as well.
    void click(int x, int y) { board->on_click(pixel_of(*board, x, y)); }

    // Looks the button up by its Qt object name among the canvas's children. The result is null
    // while no such button exists, so assert on it before the first use.
    QAbstractButton* resign_button(const char* name) {
        return board->canvas->findChild<QAbstractButton*>(name);
    }

    // The board is handed both of these, so they are declared before it: members are destroyed in
    // reverse order, and the board goes first.
    FakeScheduler time;
    RecordingHost host;
    std::unique_ptr<GoBoard> board;
};

TEST_F(BoardEventsTest, ClicksPlaceStonesCaptureAndSend) {
    board->setup_network_game(BLACK, 600, 30, 5);
    SoundRequests sounds;
    click(1, 0);
    board->handle_network_move(0, 0);
    // A corner stone has just two neighbours. With Black on (1,0) and now (0,1), White's stone on
    // (0,0) has no liberty left.
    click(0, 1);  // takes the white stone in the corner
    // Only the user's two moves are sent; the opponent's move is not echoed back.
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[0], (nlohmann::json{{"type", "move"}, {"x", 1}, {"y", 0}}));
    EXPECT_EQ(host.sent[1], (nlohmann::json{{"type", "move"}, {"x", 0}, {"y", 1}}));
    EXPECT_EQ(board->game.at(0, 0), EMPTY);
    // The drawn stones must follow the game: the captured one loses its canvas item, the capturing
    // one gets its own.
    EXPECT_FALSE(board->_stone_ids.contains({0, 0}));
    EXPECT_TRUE(board->_stone_ids.contains({0, 1}));
    EXPECT_EQ(board->black_cap_label->text(), "↑ 1");
    EXPECT_EQ(board->white_cap_label->text(), "↑ 0");
    // One click sound for each of the three moves, the opponent's included; the capture adds none.
    EXPECT_EQ(sounds.count("stone_click.wav"), 3);
    // The marker sits on the last stone, white on black.
    ASSERT_TRUE(board->canvas->exists(board->_last_move_marker));
    EXPECT_EQ(board->canvas->item_rect(board->_last_move_marker).center(), pixel_of(*board, 0, 1));
    EXPECT_EQ(board->canvas->item_fill(board->_last_move_marker), QColor("#FFFFFF"));
    board->handle_network_move(5, 5);
    EXPECT_EQ(board->canvas->item_fill(board->_last_move_marker), QColor("#000000"));
    // The mover's clock started: a move of the opponent set the tick going.
    EXPECT_TRUE(board->_timer_running);
}

TEST_F(BoardEventsTest, ClicksThatDoNothing) {
    board->setup_network_game(BLACK, 600, 30, 5);
    const double cell = board->geometry.cell_size;
    const QPointF p = pixel_of(*board, 9, 9);
    // A click counts within 0.45 of a cell from an intersection, so 0.46 falls just outside.
    board->on_click(QPointF(p.x() + 0.46 * cell, p.y()));  // between intersections
    EXPECT_TRUE(host.sent.empty());
    click(9, 9);
    click(3, 3);                       // the opponent's turn
    // The rejected move must not use up White's turn, since the legal one right after it is
    // accepted.
    board->handle_network_move(9, 9);  // an illegal move from outside is ignored too
    board->handle_network_move(3, 3);
    click(9, 9);  // occupied
    // One message for Black on (9,9), and two moves in the history with White's reply on (3,3).
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(board->game.move_history.size(), 2u);
    // It is Black's turn and (4,4) is free, so the click would be legal. Each flag is set alone
    // and cleared again, which shows that either one is enough to stop it.
    board->set_robot_katago_init_blocking(true);
    click(4, 4);
    board->set_robot_katago_init_blocking(false);
    board->_spectating = true;
    click(4, 4);
    board->_spectating = false;
    EXPECT_EQ(host.sent.size(), 1u);
    // Without a game nothing is placed at all.
    board->end_network_game();
    click(4, 4);
    EXPECT_EQ(board->game.at(4, 4), EMPTY);
}

TEST_F(BoardEventsTest, PassAndResignFollowTheTurn) {
    // Black moves first, so a user playing White starts with both buttons off until the first
    // network move arrives.
    board->setup_network_game(WHITE, 600, 30, 5);
    EXPECT_FALSE(board->btn_pass->isEnabled());
    EXPECT_FALSE(board->btn_resign->isEnabled());
    board->_pass_turn();  // not the user's turn
    EXPECT_TRUE(host.sent.empty());
    board->handle_network_move(3, 3);
    EXPECT_TRUE(board->btn_pass->isEnabled());
    EXPECT_TRUE(board->btn_resign->isEnabled());
    // Starting a new game over the running one takes the buttons' state from the new colour: Black
    // may act at once.
    board->setup_network_game(BLACK, 600, 30, 5);
    EXPECT_TRUE(board->btn_pass->isEnabled());
    EXPECT_TRUE(board->btn_resign->isEnabled());
    EXPECT_FALSE(board->btn_score->isEnabled());
    // While the engine starts, neither button works.
    board->set_robot_katago_init_blocking(true, QString("準備中"));
    EXPECT_FALSE(board->btn_pass->isEnabled());
    // Called directly, past the disabled buttons: the methods must refuse by themselves, with no
    // message sent and no question shown.
    board->_pass_turn();
    board->_resign();
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(board->canvas->find_with_tag(RESIGN_CONFIRM_TAG).empty());
    // Advancing by zero runs the work that is due immediately, before the overlay's text is read.
    time.advance(0);
    EXPECT_EQ(texts_with_tag(*board, ENGINE_INIT_OVERLAY_TAG), "準備中");
    board->set_robot_katago_init_blocking(false);
    EXPECT_TRUE(board->canvas->find_with_tag(ENGINE_INIT_OVERLAY_TAG).empty());
    EXPECT_TRUE(board->btn_pass->isEnabled());
}

TEST_F(BoardEventsTest, TwoPassesAreCountedOnceAboutThreeSecondsLater) {
    board->setup_network_game(BLACK, 600, 30, 5, 6.5);
    click(3, 3);
    board->handle_network_move(15, 15);
    board->_pass_turn();
    // The second pass in a row ends the game. net_mode is already off at this point, while
    // _last_my_color still holds the user's colour.
    board->handle_network_pass();
    EXPECT_EQ(texts_with_tag(*board, TEMP_OVERLAY_TAG), "Shiroがパスをしました");
    EXPECT_TRUE(board->game.game_over);
    EXPECT_FALSE(board->net_mode);
    EXPECT_TRUE(board->_pass_disconnect);
    EXPECT_EQ(board->_last_my_color, BLACK);
    EXPECT_EQ(host.sent.back(), (nlohmann::json{{"type", "pass"}}));
    // The count is due after exactly 3000 ms: at 2999 no progress window exists, one millisecond
    // later it does.
    time.advance(2999);
    EXPECT_FALSE(board->_score_progress);
    time.advance(1);
    ASSERT_TRUE(board->_score_progress);
    board->_calculate_score();  // a second press while counting does nothing
    ASSERT_TRUE(wait_until([&] { return board->_overlay_visible; }));
    EXPECT_FALSE(board->_score_progress);
    // One stone each, the rest shared: White wins by the komi.
    EXPECT_EQ(texts_with_tag(*board, MSG_OVERLAY_TAG), "地合計算|白の6目半勝ち|OK");
    // The saved text drops the の that the message has between the winner and the margin.
    EXPECT_EQ(host.saved_results, std::vector<std::string>{"白6目半勝ち"});
    EXPECT_TRUE(host.rating_updates.empty());
    click_message_box_ok(*board);
    // The rating receives the winner's colour, not the user's.
    EXPECT_EQ(host.rating_updates, std::vector<std::optional<int>>{WHITE});
    EXPECT_TRUE(board->_reviewing);
    EXPECT_TRUE(board->btn_score->isEnabled());

    // Counting the same game again shows the result but records and rates nothing more.
    board->_calculate_score();
    ASSERT_TRUE(wait_until([&] { return board->_overlay_visible; }));
    click_message_box_ok(*board);
    EXPECT_EQ(host.saved_results.size(), 1u);
    EXPECT_EQ(host.rating_updates.size(), 1u);
    // Nothing may stay scheduled after the second count, neither a clock tick nor another count.
    EXPECT_EQ(time.pending(), 0);
}

TEST_F(BoardEventsTest, ADrawSavesNothingAndRatesADraw) {
    // With one stone each and a komi of 0.0 both sides come out equal.
    board->setup_network_game(WHITE, 600, 30, 5, 0.0);
    board->handle_network_move(3, 3);
    click(15, 15);
    board->handle_network_pass();
    board->_pass_turn();
    time.advance(3000);
    ASSERT_TRUE(wait_until([&] { return board->_overlay_visible; }));
    EXPECT_EQ(texts_with_tag(*board, MSG_OVERLAY_TAG), "地合計算|持碁|OK");
    EXPECT_TRUE(host.saved_results.empty());
    EXPECT_FALSE(board->_fireworks);
    click_message_box_ok(*board);
    // An empty optional stands for a game without a winner. The rating is still updated once,
    // although no result was saved.
    EXPECT_EQ(host.rating_updates, std::vector<std::optional<int>>{std::nullopt});
}

TEST_F(BoardEventsTest, AFailingCountShowsTheErrorAndLetsTheUserTryAgain) {
    auto services = simple_count_services();
    // The return type is spelled out because the body only throws: it would otherwise be deduced
    // as void and not fit the service.
    services.local_count = [](const Grid&, double, const MoveHistory&,
                              const std::string&) -> ScoreOutcome {
        throw std::runtime_error("engine exploded");
    };
    // Replaces the fixture's board to bring in other services. The new board has not had
    // set_players called on it.
    board = make_board(time, &host, services);
    board->load_sgf_to_board({MoveRecord::move(BLACK, 3, 3)}, {});
    board->_calculate_score();
    // Waits for the progress window to go, not for an overlay, because a failed count shows no
    // result message and such a wait would run out.
    ASSERT_TRUE(wait_until([&] { return !board->_score_progress; }));
    EXPECT_TRUE(board->btn_score->isEnabled());
    EXPECT_FALSE(board->_overlay_visible);
    EXPECT_TRUE(host.saved_results.empty());
}

TEST_F(BoardEventsTest, RefereeFirstForOwnGamesThenTheLocalCount) {
    // Atomic because the service can be called from a thread other than the test's.
    std::atomic<int> referee_calls = 0;
    auto services = simple_count_services();
    services.referee_score = [&referee_calls](const MoveHistory&, double, const std::string&) {
        ++referee_calls;
        return std::optional<CountResult>(CountResult{"黒", "3目半勝ち"});
    };
    board = make_board(time, &host, services);
    // A position set up by hand, never played here: no referee.
    board->load_sgf_to_board({}, {});
    board->hide_nav_bar();
    board->_calculate_score();
    ASSERT_TRUE(wait_until([&] { return board->_overlay_visible; }));
    EXPECT_EQ(referee_calls, 0);
    click_message_box_ok(*board);
    // The user's own finished game: both players get the referee's count.
    board->setup_network_game(BLACK, 600, 30, 5);
    click(3, 3);
    board->handle_network_game_end();
    time.advance(3000);
    ASSERT_TRUE(wait_until([&] { return board->_overlay_visible; }));
    // One call for the finished game, and its answer is used as it is: winner and margin are
    // joined for the saved result, with の between them in the message.
    EXPECT_EQ(referee_calls, 1);
    EXPECT_EQ(texts_with_tag(*board, MSG_OVERLAY_TAG), "地合計算|黒の3目半勝ち|OK");
    EXPECT_EQ(host.saved_results, std::vector<std::string>{"黒3目半勝ち"});
    ASSERT_TRUE(board->_fireworks);  // Black was the user
    // Nothing here waits for the display to run its course, so it is ended by hand.
    board->_fireworks->stop();
}

TEST_F(BoardEventsTest, OwnResignationAsksFirstAndShowsNoMessage) {
    board->setup_network_game(BLACK, 600, 30, 5);
    click(3, 3);
    board->handle_network_move(15, 15);
    board->_resign();
    // The question is made of real buttons on the canvas. Checking one for null first keeps the
    // click below from going through a null pointer.
    ASSERT_NE(resign_button("resignNo"), nullptr);
    EXPECT_EQ(texts_with_tag(*board, RESIGN_CONFIRM_TAG), "投了しますか？");
    resign_button("resignNo")->click();
    EXPECT_TRUE(board->canvas->find_with_tag(RESIGN_CONFIRM_TAG).empty());
    EXPECT_FALSE(board->game.game_over);
    // The question does not hold up play.
    click(4, 4);
    EXPECT_EQ(board->game.move_history.size(), 3u);
    // White's reply gives the turn back to Black, as resigning belongs to the user's turn.
    board->handle_network_move(16, 16);
    board->_resign();
    resign_button("resignYes")->click();
    EXPECT_TRUE(board->canvas->find_with_tag(RESIGN_CONFIRM_TAG).empty());
    EXPECT_TRUE(board->game.game_over);
    EXPECT_EQ(board->game.winner, WHITE);
    EXPECT_EQ(host.sent.back(), (nlohmann::json{{"type", "resign"}}));
    EXPECT_EQ(host.saved_results, std::vector<std::string>{"白中押し勝ち"});
    // No message box appears after one's own resignation, so the rating is updated at once instead
    // of waiting for OK.
    EXPECT_EQ(host.rating_updates, std::vector<std::optional<int>>{WHITE});
    EXPECT_FALSE(board->_overlay_visible);
    EXPECT_FALSE(board->_fireworks);
    EXPECT_TRUE(board->_reviewing);
    EXPECT_FALSE(board->net_mode);
}

TEST_F(BoardEventsTest, OpponentResignationIsCelebrated) {
    board->setup_network_game(BLACK, 600, 30, 5);
    click(3, 3);
    // The argument is the side that resigned, so WHITE makes the user, Black, the winner.
    board->handle_network_resign(WHITE);
    EXPECT_EQ(host.saved_results, std::vector<std::string>{"黒中押し勝ち"});
    EXPECT_TRUE(board->_resign_disconnect);
    EXPECT_EQ(host.lan_stops, 1);
    ASSERT_TRUE(board->_fireworks);
    EXPECT_TRUE(board->_fireworks->alive());
    EXPECT_EQ(texts_with_tag(*board, MSG_OVERLAY_TAG),
              "投了|Shiroが投了しました。|あなたの勝ちです。|OK");
    EXPECT_TRUE(host.rating_updates.empty());
    click_message_box_ok(*board);
    EXPECT_EQ(host.rating_updates, std::vector<std::optional<int>>{BLACK});
    EXPECT_TRUE(board->_reviewing);
    board->_fireworks->stop();
}

TEST_F(BoardEventsTest, TimeOutsFromTheOtherSide) {
    board->setup_network_game(WHITE, 600, 30, 5);
    // The argument is the side whose time ran out. Here it is the user's own, so the saved result
    // goes to Black and no fireworks start.
    board->handle_network_timeout(WHITE);
    EXPECT_EQ(texts_with_tag(*board, MSG_OVERLAY_TAG),
              "時間切れ|時間切れです。|あなたの負けです。|OK");
    EXPECT_EQ(host.saved_results, std::vector<std::string>{"黒時間切れ勝ち"});
    EXPECT_FALSE(board->_fireworks);
    // A second time-out of a game that is over is ignored.
    board->handle_network_timeout(BLACK);
    EXPECT_EQ(host.saved_results.size(), 1u);
    click_message_box_ok(*board);
    EXPECT_EQ(host.rating_updates, std::vector<std::optional<int>>{BLACK});

    // A new game lifts the game-over state; without that the next time-out would be ignored like
    // the one just above.
    board->setup_network_game(BLACK, 600, 30, 5);
    EXPECT_FALSE(board->_overlay_visible);
    board->handle_network_timeout(WHITE);
    EXPECT_EQ(texts_with_tag(*board, MSG_OVERLAY_TAG),
              "時間切れ|Shiroの時間切れです。|あなたの勝ちです。|OK");
    ASSERT_TRUE(board->_fireworks);
    board->_fireworks->stop();
}

TEST_F(BoardEventsTest, LogoutStopsTheClockAndEndsTheProgram) {
    board->setup_network_game(BLACK, 600, 30, 5);
    board->_logout();
    EXPECT_FALSE(board->_timer_running);
    EXPECT_TRUE(host.main_window_destroyed);
}

// With a null host there is no toolbar, and without a user colour one person plays both sides:
// both clicks place stones, and _pass_turn called twice makes the two passes that end the game.
TEST(BoardWithoutControllerTest, HasNoToolbarAndStillPlays) {
    FakeScheduler time;
    auto board = make_board(time, nullptr, simple_count_services());
    EXPECT_EQ(board->toolbar_frame, nullptr);
    EXPECT_EQ(board->btn_pass, nullptr);
    board->setup_network_game(std::nullopt, 600, 30, 5);
    board->on_click(pixel_of(*board, 3, 3));
    board->on_click(pixel_of(*board, 15, 15));
    EXPECT_EQ(board->game.move_history.size(), 2u);
    board->_pass_turn();
    board->_pass_turn();
    EXPECT_TRUE(board->game.game_over);
    time.advance(3000);
    EXPECT_TRUE(wait_until([&] { return board->_overlay_visible; }));
    board->_stop_timer();
}

TEST(BoardLayoutTest, PlayersAndTheDebouncedResize) {
    FakeScheduler time;
    auto board = make_board(time);
    EXPECT_EQ(board->black_name_label->text(), QString::fromStdString(L("player_default")));
    board->set_players("A", "5段", "B", "3段");
    // An empty string leaves the old value in place, so only Black's name changes to C while the
    // rank 5段 and White's name B remain.
    board->set_players("C", "", "", "");
    EXPECT_EQ(board->black_name_label->text(), "C");
    EXPECT_EQ(board->black_rank_label->text(), "5段");
    EXPECT_EQ(board->white_name_label->text(), "B");

    // Dragging the window edge: one redraw, 150 ms after the last size change.
    const auto before = board->canvas->all_items();
    const int cell = board->geometry.cell_size;
    // Each size arrives 100 ms after the one before, less than the 150 ms delay, so the wait
    // starts over every time. After the loop 100 ms have passed since the last size, and the next
    // 50 complete it.
    for (int w : {700, 650, 600, 560}) {
        board->resize(w, 800);
        QCoreApplication::processEvents();
        time.advance(100);
        EXPECT_EQ(board->canvas->all_items(), before);
    }
    time.advance(50);
    EXPECT_NE(board->canvas->all_items(), before);
    EXPECT_LT(board->geometry.cell_size, cell);
    EXPECT_EQ(board->_stone_cache.size(), 2u);
    const auto after = board->canvas->all_items();
    // No second redraw may follow: the earlier size changes must not have left one scheduled.
    time.advance(1000);
    EXPECT_EQ(board->canvas->all_items(), after);
}

TEST(BoardLayoutTest, RedrawKeepsTheMarkerOnlyOnAStone) {
    FakeScheduler time;
    auto board = make_board(time);
    // The position is set by hand while no stone lies on (4,4). The redraw must then leave the
    // marker id at 0, which means no item.
    board->_last_move_pos = Point{4, 4};
    board->_full_redraw();
    EXPECT_EQ(board->_last_move_marker, 0);
    board->load_sgf_to_board({MoveRecord::move(BLACK, 4, 4), MoveRecord::move(WHITE, 5, 5)}, {});
    EXPECT_TRUE(board->canvas->exists(board->_last_move_marker));
    EXPECT_EQ(board->canvas->item_fill(board->_last_move_marker), QColor("#000000"));
    EXPECT_EQ(board->_stone_ids.size(), 2u);
}

}  // namespace
}  // namespace jorvo
