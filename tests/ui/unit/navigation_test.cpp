/*
 * Replays game records on a GoBoard and checks stepping, automatic replay, the use of the record's
 * header and the win-rate labels. The fixture loads one stored record, which leaves the board at
 * its last move; tests then move through it and compare the board with a position rebuilt
 * separately from the same moves. Time is a fake scheduler that stands still until a test advances
 * it, so replay intervals are checked to the millisecond. The last test builds its own board
 * around a win-rate service that blocks until the test releases it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "board_fixture.h"
#include "core/replay.h"
#include "recording_host.h"
#include "ui_test_env.h"

namespace jorvo {
namespace {

using namespace test;

// Each test starts with the stored record loaded and shown at its end. A test that loads other
// moves can no longer use expect_position or length, since both belong to this record.
class NavigationTest : public testing::Test {
  protected:
    void SetUp() override {
        record = shared_record("real/yenw-0002.sgf");
        board = make_board(time, &host, simple_count_services());
        board->load_sgf_to_board(record.moves, record.metadata);
        // The length is taken from the moves the board kept, not from the record, because loading
        // leaves out illegal ones.
        length = static_cast<int>(board->_replay_history.size());
    }

    // The board shows exactly the replayed position and its captures.
    void expect_position(int index) {
        // The expected position is replayed from the start of the record, so an error in the
        // board's own stepping cannot hide in the expected value.
        const GoGame expected = replay_moves(record.moves, static_cast<std::size_t>(index));
        ASSERT_EQ(board->_replay_history, record.moves);  // a record without refused moves
        EXPECT_EQ(board->_replay_index, index);
        EXPECT_EQ(board->game.board(), expected.board());
        EXPECT_EQ(board->black_cap_label->text(), QString("↑ %1").arg(expected.captured_black));
        int stones = 0;
        for (const auto& row : expected.board()) {
            for (int v : row) stones += v != EMPTY ? 1 : 0;
        }
        // One drawn stone for each occupied point: a captured stone left on the canvas, or one not
        // drawn again after a step back, changes this count.
        EXPECT_EQ(static_cast<int>(board->_stone_ids.size()), stones);
    }

    FakeScheduler time;
    RecordingHost host;
    SgfRecord record;
    std::unique_ptr<GoBoard> board;
    int length = 0;
};

TEST_F(NavigationTest, LoadingPutsTheWholeRecordOnTheBoard) {
    // The step table below uses fixed indexes up to 50, which need a record long enough that they
    // are not cut off at its end.
    ASSERT_GT(length, 100);
    EXPECT_TRUE(board->_reviewing);
    EXPECT_TRUE(board->nav_frame->isVisible());
    EXPECT_EQ(board->_replay_index, length);
    expect_position(length);
    EXPECT_EQ(board->black_name_label->text(), QString::fromStdString(record.metadata["PB"]));
    EXPECT_FALSE(board->_timer_running);
    EXPECT_TRUE(board->btn_score->isEnabled());
    // Loading sends no status and asks for no win rate.
    EXPECT_TRUE(host.statuses.empty());
}

// Steps of 20 are cut at the ends: 5 - 20 gives 0, and length - 5 + 20 gives length. A single step
// at either end stays where it is.
TEST_F(NavigationTest, StepsStopAtBothEnds) {
    struct Step {
        void (GoBoard::*action)();
        int from;
        int to;
    };
    const Step steps[] = {
        {&GoBoard::_nav_first, 50, 0},
        {&GoBoard::_nav_prev20, 5, 0},
        {&GoBoard::_nav_prev20, 45, 25},
        {&GoBoard::_nav_prev, 10, 9},
        {&GoBoard::_nav_prev, 0, 0},
        {&GoBoard::_nav_next, 0, 1},
        {&GoBoard::_nav_next, length, length},
        {&GoBoard::_nav_next20, 30, 50},
        {&GoBoard::_nav_next20, length - 5, length},
        {&GoBoard::_nav_last, 3, length},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.from << " -> " << s.to);
        // Each row sets its own start, so the rows do not depend on each other.
        board->_replay_to(s.from);
        (board.get()->*s.action)();
        // The whole position is compared, not just the index, which also covers stones that come
        // back when a step undoes a capture.
        expect_position(s.to);
    }
}

TEST_F(NavigationTest, OnlyStepsForwardOntoAMoveClick) {
    board->load_sgf_to_board(
        {MoveRecord::move(BLACK, 3, 3), MoveRecord::pass(WHITE), MoveRecord::move(BLACK, 15, 15)},
        {});
    board->_replay_to(0);
    SoundRequests sounds;
    board->_nav_next();  // onto a move
    board->_nav_next();  // onto a pass
    board->_nav_prev();  // back
    board->_nav_last();  // forward onto a move
    // Index 0 to 1 is a move and clicks, 1 to 2 is a pass, 2 to 1 goes back, and the jump from 1
    // to 3 lands on a move and clicks once: two in total.
    EXPECT_EQ(sounds.count("stone_click.wav"), 2);
}

TEST_F(NavigationTest, AutomaticReplayKeepsItsPaceAndStopsAtTheEnd) {
    struct Case {
        std::string speed;
        int interval;
    };
    // The speed is text in seconds. "abc" is not a number and gives 2000 ms, and "0.1" is raised
    // to 500 ms.
    for (const Case& c : {Case{"1", 1000}, Case{"abc", 2000}, Case{"0.1", 500}, Case{"3", 3000}}) {
        SCOPED_TRACE(c.speed);
        host.speed = c.speed;
        // Four moves before the end leaves room for the immediate step, one timed step and the run
        // to the end.
        board->_replay_to(length - 4);
        board->_auto_toggle();
        EXPECT_TRUE(board->_auto_playing);
        EXPECT_EQ(board->_replay_index, length - 3);  // the first step at once
        for (QPushButton* b : board->_nav_buttons) {
            // While the replay runs, its own button is the one left enabled, so it can be stopped
            // but not interfered with by another step.
            EXPECT_EQ(b->isEnabled(), b == board->_auto_btn);
        }
        // One millisecond short of the interval nothing may happen; the next millisecond brings
        // the step.
        time.advance(c.interval - 1);
        EXPECT_EQ(board->_replay_index, length - 3);
        time.advance(1);
        EXPECT_EQ(board->_replay_index, length - 2);
        // Two moves are left, and the third interval gives the replay time to find the end and
        // stop.
        time.advance(3 * c.interval);
        EXPECT_EQ(board->_replay_index, length);
        EXPECT_FALSE(board->_auto_playing);
        for (QPushButton* b : board->_nav_buttons) EXPECT_TRUE(b->isEnabled());
        // A step still scheduled here would fire in the middle of the next case.
        EXPECT_EQ(time.pending(), 0);
    }
    // Stopping by hand cancels the next step.
    board->_replay_to(10);
    board->_auto_toggle();
    board->_auto_toggle();
    // The speed is still "3" from the last case, so 10 s would cover three more steps if one had
    // survived. Index 11 is the immediate step from 10.
    time.advance(10000);
    EXPECT_EQ(board->_replay_index, 11);
}

TEST_F(NavigationTest, BarShowsAndHidesWithTheStatus) {
    board->hide_nav_bar();
    EXPECT_FALSE(board->nav_frame->isVisible());
    EXPECT_FALSE(board->_reviewing);
    // Loading reported no status, so the one entry comes from hiding the bar.
    EXPECT_EQ(host.statuses, std::vector<std::string>{"ログイン"});
    board->show_nav_bar();
    EXPECT_TRUE(board->nav_frame->isVisible());
    // Hiding and showing the bar does not lose the place in the record.
    EXPECT_EQ(board->_replay_index, length);
    EXPECT_EQ(host.statuses.back(), "検討中");
    // Below the board, centred.
    const int board_bottom = board->canvas->y() + board->geometry.offset_y +
                             board->geometry.margin + 18 * board->geometry.cell_size +
                             board->geometry.margin / 2;
    // In a low window the place under the board may lie outside, so the bar is only required to
    // start at height - 40 or lower in that case.
    EXPECT_GE(board->nav_frame->y(), std::min(board_bottom + 10, board->height() - 40));
    EXPECT_NEAR(board->nav_frame->geometry().center().x(), board->width() / 2, 2);
}

TEST_F(NavigationTest, RecordHeaderRules) {
    struct Case {
        std::map<std::string, std::string> meta;
        double komi;
        std::string rules;
    };
    // A missing or unreadable KM gives 6.5, but "0" is a real value and must stay 0. The rules are
    // recognised in either letter case, and "CHINA" counts as Chinese.
    const Case cases[] = {
        {{}, 6.5, "japanese"},
        {{{"KM", "7.5"}, {"RU", "Chinese"}}, 7.5, "chinese"},
        {{{"KM", "abc"}, {"RU", "CHINA"}}, 6.5, "chinese"},
        {{{"KM", "0"}, {"RU", "Japanese"}}, 0.0, "japanese"},
    };
    for (const Case& c : cases) {
        board->load_sgf_to_board({MoveRecord::move(BLACK, 3, 3)}, c.meta);
        // An exact comparison works for these doubles: 6.5, 7.5 and 0 have exact binary forms.
        EXPECT_EQ(board->_komi, c.komi);
        EXPECT_EQ(board->_rules, c.rules);
    }
    // A rank is set and both names are left empty, so the following load has an old rank to clear
    // and names to replace with the colours.
    board->set_players("", "5段", "", "");
    board->load_sgf_to_board({}, {});
    EXPECT_EQ(board->black_name_label->text(), "黒");
    EXPECT_EQ(board->white_name_label->text(), "白");
    // A record shows its own ranks, or none: never those of the game before it.
    EXPECT_EQ(board->black_rank_label->text(), "");
    // Win rates are put on the labels first, to show that loading a record removes them.
    board->_display_winrate(86.7, 13.3);
    board->load_sgf_to_board({}, {{"BR", "3d"}, {"WR", "2d"}});
    EXPECT_EQ(board->black_rank_label->text(), "3d");
    EXPECT_EQ(board->white_rank_label->text(), "2d");
    EXPECT_EQ(board->black_winrate_label->text(), "");
    EXPECT_EQ(board->white_winrate_label->text(), "");
}

// White's stone on the occupied {3, 3} is dropped and the move after it is still played, so the
// history keeps two of three moves. Replay indexes count the kept moves.
TEST_F(NavigationTest, AnIllegalMoveIsLeftOut) {
    const MoveHistory moves = {MoveRecord::move(BLACK, 3, 3), MoveRecord::move(WHITE, 3, 3),
                               MoveRecord::move(WHITE, 4, 4)};
    board->load_sgf_to_board(moves, {});
    EXPECT_EQ(board->_replay_history.size(), 2u);
    EXPECT_EQ(board->game.at(3, 3), BLACK);
    EXPECT_EQ(board->game.at(4, 4), WHITE);
}

TEST_F(NavigationTest, WinRatesSwitchedOffLeaveTheLabelsEmpty) {
    // The labels are filled before the setting is switched off, because the next step has to clear
    // old figures and not merely refrain from writing new ones.
    board->_display_winrate(60.0, 40.0);
    host.show_winrate = false;
    board->_nav_prev();
    EXPECT_TRUE(board->black_winrate_label->text().isEmpty());
    EXPECT_TRUE(board->white_winrate_label->text().isEmpty());
}

TEST_F(NavigationTest, WinRateColours) {
    // An even score gives Black the leader's colour. In the second case White leads with 53.16,
    // takes that colour and is shown rounded to one decimal.
    board->_display_winrate(50.0, 50.0);
    EXPECT_EQ(board->black_winrate_label->text(), "50.0%");
    EXPECT_TRUE(board->black_winrate_label->styleSheet().contains("#ff4500"));
    EXPECT_TRUE(board->white_winrate_label->styleSheet().contains("#008000"));
    board->_display_winrate(46.84, 53.16);
    EXPECT_EQ(board->white_winrate_label->text(), "53.2%");
    EXPECT_TRUE(board->white_winrate_label->styleSheet().contains("#ff4500"));
}

// The engine takes seconds per query: a second request while one runs is dropped.
TEST(WinRateTest, OneQueryAtATime) {
    // These are declared before the board because the service uses them by reference, and the
    // board, destroyed first, must not outlive them.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> calls = 0;
    BoardServices services = simple_count_services();
    services.winrate = [&](const MoveHistory& moves, double, const std::string&) {
        ++calls;
        std::unique_lock lock(m);
        // The service has to run on another thread: on this one, _nav_prev would wait here
        // forever, as release is set further down.
        cv.wait(lock, [&] { return release; });
        // The answer tells which query produced it: more than one move gives "D4", a shorter
        // history "pass".
        return WinrateOutcome{41.5, 58.5, moves.size() > 1 ? "D4" : "pass"};
    };
    FakeScheduler time;
    auto board = make_board(time, nullptr, services);
    board->load_sgf_to_board({MoveRecord::move(BLACK, 3, 3), MoveRecord::move(WHITE, 4, 4)}, {});
    // Going back from 2 to 1 starts the query with one move. The step forward asks for two moves
    // while that query is held, so it must be dropped.
    board->_nav_prev();
    board->_nav_next();
    board->_nav_first();  // the empty board needs no query and clears the labels
    EXPECT_TRUE(board->_winrate_running);
    {
        std::lock_guard lock(m);
        // The flag changes under the mutex, so the service cannot check it, miss the change and
        // then sleep through the notification.
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(wait_until([&] { return !board->_winrate_running; }));
    EXPECT_EQ(calls, 1);
    // "pass" belongs to the one-move query, so the first request was the one answered.
    EXPECT_EQ(board->_katago_best_move, "pass");
    EXPECT_EQ(board->white_winrate_label->text(), "58.5%");
}

}  // namespace
}  // namespace jorvo
