// The count of a finished game: one at a time while its window is up, and nothing of an
// earlier game's count (still due or still running) reaches a board that was cleared.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "board_fixture.h"
#include "recording_host.h"

namespace jorvo {
namespace {

using namespace test;

// A count that waits until the test lets it finish.
struct HeldCount {
    std::mutex lock;
    std::condition_variable released_cv;
    bool released = false;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};

    void release() {
        std::lock_guard guard(lock);
        released = true;
        released_cv.notify_all();
    }
};

BoardServices held_services(const std::shared_ptr<HeldCount>& held) {
    BoardServices s;
    s.local_count = [held](const Grid&, double, const MoveHistory&, const std::string&) {
        ++held->started;
        std::unique_lock guard(held->lock);
        held->released_cv.wait(guard, [&] { return held->released; });
        ++held->finished;
        return ScoreOutcome{std::string(WINNER_BLACK), "3目半勝ち"};
    };
    return s;
}

// The user's game as Black ended by two passes: its count, to be saved and rated, is due in 3 s.
void pass_twice(GoBoard& board) {
    board.setup_network_game(BLACK, 600, 30, 5, 6.5, "byoyomi", 10, true);
    board.on_click(pixel_of(board, 3, 3));
    board.handle_network_pass();
    board._pass_turn();
    ASSERT_TRUE(board.game.game_over);
    ASSERT_TRUE(board._own_result_pending);
}

TEST(CountingTest, EscapeNeitherClosesTheWindowNorLetsASecondCountStart) {
    auto held = std::make_shared<HeldCount>();
    FakeScheduler time;
    RecordingHost host;
    auto board = make_board(time, &host, held_services(held));
    board->_calculate_score();
    ASSERT_TRUE(wait_until([&] { return held->started == 1; }));
    ASSERT_TRUE(board->_score_progress);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(board->_score_progress, &escape);
    board->_score_progress->close();  // the window manager's close
    QCoreApplication::processEvents();
    ASSERT_TRUE(board->_score_progress);
    EXPECT_TRUE(board->_score_progress->isVisible());

    board->_calculate_score();  // the menu entry, say
    QCoreApplication::processEvents();
    EXPECT_EQ(held->started, 1);

    held->release();
    ASSERT_TRUE(wait_until([&] { return board->_overlay_visible; }));
    EXPECT_FALSE(board->_score_progress);
    EXPECT_EQ(held->finished, 1);
    // Done: the next count may start.
    board->_calculate_score();
    ASSERT_TRUE(wait_until([&] { return held->finished == 2; }));
}

TEST(CountingTest, ClearingTheBoardCancelsACountStillDue) {
    FakeScheduler time;
    RecordingHost host;
    auto board = make_board(time, &host, simple_count_services());
    pass_twice(*board);
    board->clear_game_screen();
    time.advance(5000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(board->_score_progress);
    EXPECT_FALSE(board->_overlay_visible);
    EXPECT_TRUE(host.saved_results.empty());

    // Loading a record clears it the same way.
    pass_twice(*board);
    board->load_sgf_to_board({MoveRecord::move(BLACK, 15, 15)}, {});
    time.advance(5000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(board->_score_progress);
    EXPECT_TRUE(host.saved_results.empty());
}

TEST(CountingTest, ClearingTheBoardDropsTheResultOfARunningCount) {
    auto held = std::make_shared<HeldCount>();
    FakeScheduler time;
    RecordingHost host;
    auto board = make_board(time, &host, held_services(held));
    pass_twice(*board);
    time.advance(3000);
    ASSERT_TRUE(wait_until([&] { return held->started == 1; }));
    board->clear_game_screen();
    EXPECT_FALSE(board->_score_progress);

    held->release();
    ASSERT_TRUE(wait_until([&] { return held->finished == 1; }));
    // The worker's answer is posted; give it every chance to arrive.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    wait_until([] { return false; }, 200);
    EXPECT_FALSE(board->_overlay_visible);
    EXPECT_TRUE(host.saved_results.empty());
    EXPECT_TRUE(host.rating_updates.empty());
    // A new count starts normally afterwards.
    board->_calculate_score();
    ASSERT_TRUE(wait_until([&] { return board->_overlay_visible; }));
}

}  // namespace
}  // namespace jorvo
