/*
 * Checks the game clock and its spoken countdown on a real GoBoard whose delayed calls run on
 * virtual time. A test sets the clocks with setup_network_game() and starts them with
 * _start_timer(), which takes off the first second at once when the board may count; advance()
 * then runs the ticks that fall due. Results are read from the timers, the labels and the clip
 * names SoundRequests gathers while it lives, so it must exist before the clock starts. The host,
 * or its absence, decides whether the board counts and whether the voice speaks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <memory>

#include "base/lang.h"
#include "base/theme.h"
#include "fake_scheduler.h"
#include "recording_host.h"
#include "ui/board/go_board.h"
#include "ui/sound/voice_clips.h"
#include "ui_test_env.h"

namespace jorvo {
namespace {

using test::FakeScheduler;
using test::RecordingHost;
using test::SoundRequests;

TEST(VoiceClipsTest, NamesPerLanguage) {
    struct Case {
        const char* language;
        int remaining;
        std::optional<std::string> clip;
    };
    // The first letter follows the language, and an unknown or empty code falls back to J. Full
    // tens from 60 to 10 have a "sec" clip, 9 to 1 a two-digit one, and 0 or less the time-out
    // clip. Values between the tens, and 70, have none.
    const Case cases[] = {
        {"ja", 60, "J60sec.wav"},   {"ja", 30, "J30sec.wav"}, {"ja", 10, "J10sec.wav"},
        {"ja", 9, "JP09c.wav"},     {"ja", 1, "JP01c.wav"},   {"ja", 0, "JTimeOut.wav"},
        {"ja", -3, "JTimeOut.wav"}, {"ja", 59, std::nullopt}, {"ja", 15, std::nullopt},
        {"ja", 70, std::nullopt},   {"en", 20, "E20sec.wav"}, {"en", 5, "EP05c.wav"},
        {"zh", 40, "C40sec.wav"},   {"zh", 3, "CP03c.wav"},   {"ko", 50, "K50sec.wav"},
        {"ko", 0, "KTimeOut.wav"},  {"fr", 20, "J20sec.wav"}, {"", 2, "JP02c.wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countdown_clip(c.language, c.remaining), c.clip)
            << c.language << " " << c.remaining;
    }
    EXPECT_EQ(byoyomi_start_clip("ko"), "KByoyomiStart.wav");
    EXPECT_EQ(challenge_clip("zh"), "Cchosenjo.wav");
    EXPECT_EQ(victory_clip("en"), "Evictory.mp3");
    EXPECT_EQ(timeout_clip("xx"), "JTimeOut.wav");
}

class ClockTest : public testing::Test {
  protected:
    void SetUp() override { set_language("ja"); }
    void TearDown() override { set_language("ja"); }

    std::unique_ptr<GoBoard> make_board(BoardHost* host) {
        auto board = std::make_unique<GoBoard>(nullptr, host);
        board->resize(700, 800);
        // The scheduler is replaced before the test can start a clock, so the ticks land in `time`
        // and nothing waits for real seconds.
        board->set_scheduler(time.scheduler());
        return board;
    }

    static int black_remaining(GoBoard& b) { return clock_state(*b.timer_black).remaining; }

    FakeScheduler time;
};

TEST_F(ClockTest, RestartWithinHalfASecondKeepsOneTickPerSecond) {
    auto board = make_board(nullptr);
    board->setup_network_game(BLACK, 600, 30, 5, 6.5, "byoyomi", 10, true);
    board->_start_timer();  // counts its first second at once
    EXPECT_EQ(black_remaining(*board), 599);
    time.advance(400);
    board->_stop_timer();
    board->_start_timer();
    // Starting again counts another second at once, so 598 after just 400 ms is expected. The
    // first start's next tick was due at 1000 ms; if it still counted, two chains would run and
    // the clock would lose two seconds per second.
    EXPECT_EQ(black_remaining(*board), 598);
    // Ten seconds later the clock has lost ten more: the old chain ended itself.
    time.advance(10000);
    EXPECT_EQ(black_remaining(*board), 588);
    // One waiting call means one chain of ticks. After the stop below, three more seconds must
    // leave the time unchanged and nothing waiting.
    EXPECT_EQ(time.pending(), 1);
    board->_stop_timer();
    time.advance(3000);
    EXPECT_EQ(black_remaining(*board), 588);
    EXPECT_EQ(time.pending(), 0);
}

TEST_F(ClockTest, WhoCountsInWhichGame) {
    struct Case {
        const char* game;
        bool with_host;
        bool local_sim;
        bool viewer;
        bool hold;
        bool block;
        bool counts;
    };
    const Case cases[] = {
        {"board on its own", false, false, false, false, false, true},
        {"AI game on this machine", true, true, false, false, false, true},
        {"online game: the server owns the time", true, false, false, false, false, false},
        {"watching", true, true, true, false, false, false},
        {"engine tuning hold", true, true, false, true, false, false},
        {"engine starting", true, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        RecordingHost host;
        host.local_sim = c.local_sim;
        host.clock_viewer = c.viewer;
        auto board = make_board(c.with_host ? &host : nullptr);
        board->setup_network_game(BLACK, 600, 30, 5, 6.5, "byoyomi", 10, true);
        board->set_katago_tune_timer_hold(c.hold);
        if (c.block) board->set_robot_katago_init_blocking(true);
        board->_start_timer();
        time.advance(4500);
        // A counting clock loses one second at the start and four more at 1, 2, 3 and 4 s, so 600
        // becomes 595. Stopping at 4.5 s keeps the check away from a tick's edge. White is not to
        // move and keeps 600 in every case.
        EXPECT_EQ(black_remaining(*board), c.counts ? 595 : 600);
        EXPECT_EQ(clock_state(*board->timer_white).remaining, 600);
        board->_stop_timer();
        // `time` is shared by the cases, so calls this board left behind are run out while the
        // board and its host still exist.
        time.advance(1000);
    }
}

TEST_F(ClockTest, DisplayFollowsTheSideToMoveAndByoyomi) {
    auto board = make_board(nullptr);
    // Before any game both clocks show 00:00.
    EXPECT_EQ(board->black_time_label->text(), "00:00");
    EXPECT_EQ(board->white_time_label->text(), "00:00");
    board->setup_network_game(std::nullopt, 2, 30, 3, 6.5, "byoyomi", 10, true);
    EXPECT_EQ(board->black_time_label->text(), "0:02");
    EXPECT_EQ(board->black_time_label->font().pointSize(), 22);
    EXPECT_TRUE(board->black_panel->styleSheet().contains("#DCB35C"));
    board->_start_timer();
    // The start takes the clock from 2 to 1 and the tick at 1 s takes it to 0. That enters byoyomi
    // with the period still full, which is why the label shows 30 seconds and 3 periods.
    time.advance(1500);  // main time gone: byoyomi, in red and in the smaller font
    EXPECT_EQ(board->black_time_label->text(), "秒読み 30秒 (残3回)");
    EXPECT_EQ(board->black_time_label->font().pointSize(), 12);
    EXPECT_TRUE(
        board->black_time_label->styleSheet().contains(QString::fromStdString(T("timer_byoyomi"))));
    board->handle_network_move(3, 3);
    EXPECT_TRUE(board->white_panel->styleSheet().contains("#DCB35C"));
    EXPECT_TRUE(board->black_time_label->styleSheet().contains(
        QString::fromStdString(T("timer_inactive"))));
    board->_stop_timer();
}

TEST_F(ClockTest, TheByoyomiTextFitsBesideTheRateAndAFinishedGameShowsNoRunningClock) {
    auto board = make_board(nullptr);
    for (const char* code : {"ja", "en", "zh", "ko"}) {
        SCOPED_TRACE(code);
        set_language(code);
        for (int width : {468, 400}) {  // the default and the smallest window
            board->resize(width, 780);
            board->show();
            board->setup_network_game(WHITE, 0, 30, 5, 6.5, "byoyomi", 10, true);
            // Byoyomi is forced on White's timer directly, with no ticks, to get its long label
            // text at once in each language and width.
            std::get<ByoyomiTimer>(*board->timer_white).in_byoyomi = true;
            std::get<ByoyomiTimer>(*board->timer_white).byo_remaining = 29;
            board->_display_winrate(88.7, 11.3);
            // The label positions are stale until the pending layout requests are delivered. This
            // is done again after the time display is updated, since a new text or font can move
            // the labels once more.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            board->_update_time_display();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            for (auto [clock, rate] :
                 {std::pair{board->black_time_label, board->black_winrate_label},
                  std::pair{board->white_time_label, board->white_winrate_label}}) {
                // The rectangle covers the width of the text itself, not of the label, which may
                // be wider. It must fit the label, or the text would be cut off, and must not
                // touch the win rate.
                const QRect drawn(
                    clock->pos(),
                    QSize(clock->fontMetrics().horizontalAdvance(clock->text()), clock->height()));
                EXPECT_LE(drawn.width(), clock->width()) << clock->text().toStdString();
                EXPECT_LE(clock->geometry().right(), clock->parentWidget()->width());
                EXPECT_FALSE(drawn.intersects(rate->geometry())) << clock->text().toStdString();
            }
        }
    }
    set_language("ja");

    // The count ended the game: neither clock keeps the running colour or the frame.
    board->game.game_over = true;
    board->end_network_game();
    const QString inactive = QString::fromStdString(T("timer_inactive"));
    const QString highlight = QString::fromStdString(T("panel_highlight"));
    for (QLabel* clock : {board->black_time_label, board->white_time_label}) {
        EXPECT_TRUE(clock->styleSheet().contains(inactive)) << clock->styleSheet().toStdString();
    }
    EXPECT_FALSE(board->black_panel->styleSheet().contains(highlight));
    EXPECT_FALSE(board->white_panel->styleSheet().contains(highlight));
}

TEST_F(ClockTest, ByoyomiCountdownIsSpokenAsItFalls) {
    RecordingHost host;
    host.local_sim = true;
    auto board = make_board(&host);
    board->setup_network_game(BLACK, 1, 30, 2, 6.5, "byoyomi", 10, true);
    SoundRequests sounds;
    board->_start_timer();  // the second that empties the main time announces byoyomi
    // Byoyomi starts full at 0 s, so 20 is reached at 10 s, 10 at 20 s, and 9 to 1 from 21 s to 29
    // s. At 30 s the period is used up and the second begins; the last tick, at 31 s, has no clip.
    time.advance(31000);
    const std::vector<std::string> expected = {
        "JByoyomiStart.wav",
        "J20sec.wav",
        "J10sec.wav",
        "JP09c.wav",
        "JP08c.wav",
        "JP07c.wav",
        "JP06c.wav",
        "JP05c.wav",
        "JP04c.wav",
        "JP03c.wav",
        "JP02c.wav",
        "JP01c.wav",
        // The period ran out; the next one starts full and says so.
        "J30sec.wav",
    };
    // Comparing the whole list also catches a clip that is repeated, out of order or not expected.
    EXPECT_EQ(sounds.names, expected);
    board->_stop_timer();
}

TEST_F(ClockTest, SixtySecondPeriodsAnnounceEachNewPeriod) {
    auto board = make_board(nullptr);
    board->setup_network_game(BLACK, 0, 60, 3, 6.5, "byoyomi", 10, true);
    SoundRequests sounds;
    board->_start_timer();
    // With no main time the first period begins at once, and 121 seconds take in two whole
    // periods. The first is announced by the byoyomi clip, so the 60-second clip is heard twice,
    // not three times.
    time.advance(121000);
    EXPECT_EQ(sounds.count("JByoyomiStart.wav"), 1);
    EXPECT_EQ(sounds.count("J60sec.wav"), 2);  // the second and third periods
    EXPECT_EQ(sounds.count("JP01c.wav"), 2);
    // A move restarts the period silently.
    sounds.names.clear();
    board->handle_network_move(3, 3);
    EXPECT_EQ(sounds.count("J60sec.wav"), 0);
    board->_stop_timer();
}

TEST_F(ClockTest, FischerCountsTheLastTenSecondsInEnglish) {
    set_language("en");
    auto board = make_board(nullptr);
    board->setup_network_game(BLACK, 12, 0, 0, 6.5, "fischer", 5, true);
    SoundRequests sounds;
    board->_start_timer();  // 11 left: silent
    EXPECT_TRUE(sounds.names.empty());
    // The steps are split so that 10 is reached alone; five more ticks give 9 to 5. No move is
    // made, so no increment is added and the count simply falls.
    time.advance(1000);  // 10
    time.advance(5000);  // 9 … 5
    const std::vector<std::string> expected = {"E10sec.wav", "EP09c.wav", "EP08c.wav",
                                               "EP07c.wav",  "EP06c.wav", "EP05c.wav"};
    EXPECT_EQ(sounds.names, expected);
    board->_stop_timer();
}

TEST_F(ClockTest, VoiceOffIsSilentEvenAtTimeOut) {
    RecordingHost host;
    host.local_sim = true;
    host.voice = false;
    auto board = make_board(&host);
    board->setup_network_game(BLACK, 1, 10, 1, 6.5, "byoyomi", 10, true);
    SoundRequests sounds;
    board->_start_timer();
    // One second of main time and a single 10-second period are gone well before 15 s, so the
    // start, countdown and time-out clips would have been requested with the voice on.
    time.advance(15000);
    EXPECT_TRUE(sounds.names.empty());
    board->_stop_timer();
}

TEST_F(ClockTest, LocalAiGameEndsOnTimeWhenTheUsersClockRunsOut) {
    RecordingHost host;
    host.local_sim = true;
    auto board = make_board(&host);
    board->setup_network_game(BLACK, 0, 5, 1, 6.5, "byoyomi", 10, true);
    board->_start_timer();
    // The single 5-second period runs out before 8 s. The remaining time shows that the end
    // happens once: one saved result, and no tick left waiting.
    time.advance(8000);
    EXPECT_EQ(board->black_time_label->text(), "時間切れ");
    EXPECT_TRUE(board->game.game_over);
    EXPECT_EQ(board->game.winner, WHITE);
    EXPECT_FALSE(board->net_mode);
    EXPECT_FALSE(board->_timer_running);
    EXPECT_EQ(host.saved_results, std::vector<std::string>{"白時間切れ勝ち"});
    EXPECT_EQ(time.pending(), 0);
}

TEST_F(ClockTest, BoardOnItsOwnEndsTheGameOnTime) {
    auto board = make_board(nullptr);
    board->setup_network_game(std::nullopt, 0, 5, 1, 6.5, "byoyomi", 10, true);
    SoundRequests sounds;
    board->_start_timer();
    time.advance(8000);
    EXPECT_TRUE(board->game.game_over);
    EXPECT_EQ(board->game.winner, WHITE);
    EXPECT_FALSE(board->_timer_running);
    EXPECT_EQ(sounds.count("JTimeOut.wav"), 1);
    ASSERT_TRUE(board->_overlay_visible);
    bool found = false;
    // The result is drawn as canvas items sharing the overlay's tag, so it is enough that one of
    // them carries the winner's text in the current language.
    for (CanvasItemId id : board->canvas->find_with_tag(MSG_OVERLAY_TAG)) {
        found |= board->canvas->item_text(id) ==
                 QString::fromStdString(L("timeout_winner", L("color_white")));
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(time.pending(), 0);
}

}  // namespace
}  // namespace jorvo
