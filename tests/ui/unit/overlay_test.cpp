/*
 * Checks what is drawn over the board: timed and lasting banners, the message box, the resign
 * question, the engine notice, the result button and the fireworks. The items of one overlay share
 * a canvas tag, and the tests find, measure and count them by it. Overlays live on the same canvas
 * as the board, so several tests force a full redraw to see that a current overlay returns and a
 * finished one does not. Expiry and retries are driven by advancing a fake clock.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>

#include "base/lang.h"
#include "board_fixture.h"
#include "recording_host.h"
#include "ui/effects/fireworks.h"

namespace jorvo {
namespace {

using namespace test;

// The text is looked up in the language set at the time of the call, so set_language has to come
// first.
QString qs_key(const char* key) {
    return QString::fromStdString(L(key));
}

// An overlay is a box plus its texts under one tag, and the box is recognised as the first item
// without text. With no such item the result is an empty rectangle, whose width of 0 fails the
// size checks.
QRectF rect_with_tag(const GoBoard& board, const char* tag) {
    for (CanvasItemId id : board.canvas->find_with_tag(tag)) {
        if (board.canvas->item_text(id).isEmpty()) return board.canvas->item_rect(id);
    }
    return {};
}

TEST(OverlayTest, TemporaryBannerComesAndGoes) {
    FakeScheduler time;
    auto board = make_board(time);
    board->_show_temp_overlay("相手がパスをしました", 5000);
    EXPECT_EQ(texts_with_tag(*board, TEMP_OVERLAY_TAG), "相手がパスをしました");
    const QPointF centre(board->canvas->width() / 2, board->canvas->height() / 2);
    // The timed banner has a fixed size, 400 by 60, centred on the canvas: half of each is taken
    // off the centre to get the corner.
    EXPECT_EQ(rect_with_tag(*board, TEMP_OVERLAY_TAG),
              QRectF(centre.x() - 200, centre.y() - 30, 400, 60));
    // A redraw of the board (a resize, a new game) keeps it for its time, and only for it.
    time.advance(4999);
    board->_full_redraw();
    EXPECT_EQ(texts_with_tag(*board, TEMP_OVERLAY_TAG), "相手がパスをしました");
    // This completes the 5000 ms. The redraw that follows would bring the banner back if only its
    // items had been removed and not its remembered text.
    time.advance(1);
    EXPECT_TRUE(board->canvas->find_with_tag(TEMP_OVERLAY_TAG).empty());
    board->_full_redraw();
    EXPECT_TRUE(board->canvas->find_with_tag(TEMP_OVERLAY_TAG).empty());

    // Not laid out yet: nothing is shown.
    GoBoard raw(nullptr);
    raw.canvas->resize(15, 15);
    raw._show_temp_overlay("x");
    EXPECT_TRUE(raw.canvas->find_with_tag(TEMP_OVERLAY_TAG).empty());
}

TEST(OverlayTest, PersistentBannerWidthFollowsTheText) {
    FakeScheduler time;
    auto board = make_board(time);
    board->show_persistent_overlay(QString(10, QChar(u'残')));
    EXPECT_EQ(rect_with_tag(*board, PERSISTENT_OVERLAY_TAG).width(), 440);
    // Too long for one line: the box takes the canvas less its margins, and the text wraps.
    board->show_persistent_overlay(QString(40, QChar(u'残')));
    // 24 px is the room left at the sides together. The lower bound of 600 makes sure the box has
    // really grown with the text from the 440 above.
    EXPECT_LE(rect_with_tag(*board, PERSISTENT_OVERLAY_TAG).width(), board->canvas->width() - 24);
    EXPECT_GT(rect_with_tag(*board, PERSISTENT_OVERLAY_TAG).width(), 600);
    // One box and one text: the longer banner has replaced the shorter one and was not added to
    // it.
    EXPECT_EQ(board->canvas->find_with_tag(PERSISTENT_OVERLAY_TAG).size(), 2u);
    // It survives a redraw of the board (a resize) and goes only when asked to.
    board->_full_redraw();
    EXPECT_EQ(board->canvas->find_with_tag(PERSISTENT_OVERLAY_TAG).size(), 2u);
    board->hide_persistent_overlay();
    EXPECT_TRUE(board->canvas->find_with_tag(PERSISTENT_OVERLAY_TAG).empty());
}

// Every notice, in every language, at the smallest and the default board size, lies inside its
// box, and the box inside the canvas.
TEST(OverlayTest, NoticesFitTheirBoxesInEveryLanguageAndSize) {
    struct Overlay {
        const char* tag;
        // The notice is made by a function and not stored as text, because its wording must be
        // looked up after the loop has set the language.
        std::function<void(GoBoard&)> show;
    };
    const std::vector<Overlay> overlays = {
        {TEMP_OVERLAY_TAG,
         [](GoBoard& b) { b._show_temp_overlay(qs_key("opp_reconnected"), 5000); }},
        {TEMP_OVERLAY_TAG, [](GoBoard& b) { b._show_temp_overlay(qs_key("net_resumed"), 5000); }},
        {PERSISTENT_OVERLAY_TAG,
         [](GoBoard& b) { b.show_persistent_overlay(qs_key("net_reconnecting")); }},
        {RESIGN_CONFIRM_TAG, [](GoBoard& b) { b._show_resign_confirm(); }},
    };
    for (const char* code : {"ja", "en", "zh", "ko"}) {
        for (const QSize size : {QSize(320, 420), QSize(468, 780)}) {
            // The language is set before the board is built, so that texts made during
            // construction are in it as well.
            set_language(code);
            FakeScheduler time;
            auto board =
                make_board(time, nullptr, default_board_services(), size.width(), size.height());
            for (const auto& overlay : overlays) {
                overlay.show(*board);
                QRectF box;
                QRectF text;
                QString shown;
                for (CanvasItemId id : board->canvas->find_with_tag(overlay.tag)) {
                    const QString t = board->canvas->item_text(id);
                    // The first item without text is kept as the box; the isNull check stops a
                    // later one, such as a part drawn inside it, from replacing it.
                    if (t.isEmpty() && box.isNull()) box = board->canvas->item_rect(id);
                    if (!t.isEmpty()) {
                        text = board->canvas->item_rect(id);
                        shown = t;
                    }
                }
                SCOPED_TRACE(std::string(code) + " " + std::to_string(size.width()) + " " +
                             shown.toStdString());
                // Without a box the checks below would measure nothing, so the test ends here.
                ASSERT_FALSE(box.isNull());
                EXPECT_TRUE(box.contains(text)) << text.width() << " in " << box.width();
                EXPECT_TRUE(QRectF(board->canvas->rect()).contains(box));
                // Two entries use the same tag, so each notice is removed before the next is shown
                // and measured.
                board->canvas->remove_tag(overlay.tag);
            }
        }
    }
    // The language is shared by the whole program, and other tests compare Japanese texts.
    set_language("ja");
}

TEST(OverlayTest, MessageBoxLayoutAndDismissal) {
    FakeScheduler time;
    auto board = make_board(time);
    int first_done = 0;
    board->_show_centered_msgbox("題", "一\n二\n三", [&] { ++first_done; });
    const int w = board->canvas->width();
    const int h = board->canvas->height();
    // The panel is 160 px high and centred, and y1 is its top edge. The three lines are expected
    // 30 px apart, the middle one at y1 + 98.
    const int y1 = (h - 160) / 2;
    std::vector<double> line_centres;
    for (CanvasItemId id : board->canvas->find_with_tag(MSG_OVERLAY_TAG)) {
        const QString t = board->canvas->item_text(id);
        // The title and the button text carry the same tag, so the body lines are picked out by
        // their content.
        if (t == "一" || t == "二" || t == "三") {
            line_centres.push_back(board->canvas->item_rect(id).center().y());
        }
    }
    ASSERT_EQ(line_centres.size(), 3u);
    EXPECT_NEAR(line_centres[0], y1 + 68, 1);
    EXPECT_NEAR(line_centres[1], y1 + 98, 1);
    EXPECT_NEAR(line_centres[2], y1 + 128, 1);

    // Clicks on the dimmed board, on the panel and on the board below do nothing.
    board->setup_network_game(std::nullopt, 600, 30, 5, 7.5, "byoyomi", 10, true);
    EXPECT_EQ(first_done, 1);  // a new game dismisses the box
    board->_show_centered_msgbox("題", "本文", [&] { ++first_done; });
    board->canvas->on_left_click(QPointF(5, 5));
    // 170 px left of the centre is still on the panel but away from its button, so this click must
    // not close the box.
    board->canvas->on_left_click(QPointF(w / 2 - 170, h / 2));
    board->canvas->on_left_click(pixel_of(*board, 9, 9));
    EXPECT_TRUE(board->_overlay_visible);
    EXPECT_EQ(board->game.at(9, 9), EMPTY);

    // A second box dismisses the first, running its callback before it is drawn.
    int order = 0;
    // The callback stores the value of order at the moment it runs: -1 would mean it never ran and
    // 0 that it ran before the second box was asked for. Only 1 places it inside the second call.
    int callback_seen_at = -1;
    board->_show_centered_msgbox("A", "a", [&] { callback_seen_at = order; });
    order = 1;
    board->_show_centered_msgbox("B", "b");
    EXPECT_EQ(callback_seen_at, 1);
    // Title, text and button of the second box alone, with nothing left of the first.
    EXPECT_EQ(texts_with_tag(*board, MSG_OVERLAY_TAG), "B|b|OK");
    click_message_box_ok(*board);
    EXPECT_FALSE(board->_overlay_visible);
    EXPECT_TRUE(board->canvas->find_with_tag(MSG_OVERLAY_TAG).empty());
    // Clicks reach the board again.
    board->on_click(pixel_of(*board, 9, 9));
    // The same point was clicked while the box was up and stayed empty, so it was the box that
    // held the click back.
    EXPECT_EQ(board->game.at(9, 9), BLACK);
    board->_stop_timer();
}

// The notice can be requested before the canvas has a usable size. It is then tried again on a
// timer, and the limit on those tries is tested with a second board.
TEST(OverlayTest, EngineNoticeWaitsForTheCanvas) {
    FakeScheduler time;
    GoBoard board(nullptr);
    // The fake clock is installed before the request, so the retries are scheduled on it and not
    // in real time.
    board.set_scheduler(time.scheduler());
    board.canvas->resize(1, 1);
    board.set_robot_katago_init_blocking(true, QString("準備中"));
    time.advance(1000);
    EXPECT_TRUE(board.canvas->find_with_tag(ENGINE_INIT_OVERLAY_TAG).empty());
    board.canvas->resize(300, 300);
    // The resize alone is not expected to draw the notice; a retry within the next 60 ms finds the
    // usable size and does.
    time.advance(60);
    EXPECT_EQ(texts_with_tag(board, ENGINE_INIT_OVERLAY_TAG), "準備中");

    // Given up after about three seconds.
    GoBoard late(nullptr);
    late.set_scheduler(time.scheduler());
    late.canvas->resize(1, 1);
    late.set_robot_katago_init_blocking(true, QString("準備中"));
    // 3200 ms passes the limit, so the tries have ended before the canvas grows, and another
    // second of waiting brings nothing.
    time.advance(3200);
    late.canvas->resize(300, 300);
    time.advance(1000);
    EXPECT_TRUE(late.canvas->find_with_tag(ENGINE_INIT_OVERLAY_TAG).empty());
}

TEST(OverlayTest, WatchedResultButtonEndsTheGame) {
    FakeScheduler time;
    RecordingHost host;
    auto board = make_board(time, &host);
    // The board is marked as watching before the game is set up, and the user has no colour in it.
    board->_spectating = true;
    board->setup_network_game(std::nullopt, 600, 30, 5);
    board->_show_board_overlay("白の中押し勝ち");
    // The result is a real button placed on the canvas, not a drawn item, so it is found by its
    // object name and needs the null check before use.
    auto* button = board->canvas->findChild<QPushButton*>("boardOverlayButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "白の中押し勝ち");
    button->click();
    // Work that the click has queued runs here, before its effects are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(board->canvas->find_with_tag(BOARD_OVERLAY_TAG).empty());
    EXPECT_FALSE(board->net_mode);
    EXPECT_TRUE(board->_reviewing);
    // Closing the result leaves the network game through the host, exactly once.
    EXPECT_EQ(host.lan_stops, 1);
}

// Six overlays are put up together, then the board is left in one of two ways, by a reset or by
// loading a record. Both must clear the items and also the state from which a redraw or a timer
// could bring them back.
TEST(OverlayTest, NothingOfTheLastGameComesBackAfterAResetOrALoadedRecord) {
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load ? "loaded record" : "reset");
        FakeScheduler time;
        RecordingHost host;
        auto board = make_board(time, &host);
        int dismissed = 0;
        board->show_persistent_overlay("相手の再接続を待っています");
        board->_show_resign_confirm();
        board->_show_board_overlay("白の中押し勝ち");
        board->_show_temp_overlay("相手がパスをしました", 5000);
        // With its own timer off the display changes only through run_frame, and the fixed seed
        // makes it the same on each run.
        board->_fireworks = launch_fireworks(board->canvas, 2.0, {.seed = 2, .run_timer = false});
        board->_show_centered_msgbox("地合計算", "黒の3目半勝ち", [&] { ++dismissed; });
        if (load) {
            board->load_sgf_to_board({MoveRecord::move(BLACK, 3, 3)}, {});
        } else {
            board->clear_game_screen();  // what the controller's reset does to the board
        }
        board->_full_redraw();  // a resize, say
        // Longer than the banner's 5000 ms, so a timer left over from it would fire during this
        // wait.
        time.advance(6000);
        for (const char* tag : {TEMP_OVERLAY_TAG, PERSISTENT_OVERLAY_TAG, RESIGN_CONFIRM_TAG,
                                BOARD_OVERLAY_TAG, FW_TAG, MSG_OVERLAY_TAG}) {
            EXPECT_TRUE(board->canvas->find_with_tag(tag).empty()) << tag;
        }
        EXPECT_FALSE(board->_overlay_visible);
        EXPECT_EQ(dismissed, 1) << "the box's callback runs once, as on OK";
        EXPECT_FALSE(board->_fireworks);
        // A loaded record is shown at its end, so its one stone is on the board, while a reset
        // leaves the point empty.
        EXPECT_EQ(board->game.at(3, 3), load ? BLACK : EMPTY);
    }
}

TEST(OverlayTest, FireworksKeepDimmingTheBoardThroughAResize) {
    FakeScheduler time;
    RecordingHost host;
    auto board = make_board(time, &host);
    board->_fireworks = launch_fireworks(board->canvas, 4.0, {.seed = 4, .run_timer = false});
    // Forty frames get the display well under way, and each must report that it is still running;
    // a finished one would leave nothing to redraw.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(board->_fireworks->run_frame());
    const QSize before = board->canvas->size();
    board->resize(900, 1000);
    QCoreApplication::processEvents();
    time.advance(200);  // the debounced redraw of the whole board
    // If the window had refused the new size, the checks below would pass without testing a
    // resize.
    ASSERT_NE(board->canvas->size(), before);

    const FireworksDisplay& fw = *board->_fireworks;
    // The first round looks at the items as the redraw left them. The second looks after one more
    // frame, which shows that the display still controls the redrawn items and has not added a
    // second set beside them.
    for (int round = 0; round < 2; ++round) {
        const auto items = board->canvas->find_with_tag(FW_TAG);
        ASSERT_FALSE(items.empty());
        // The dimming layer is the first item under the tag and must have taken the new canvas
        // size.
        EXPECT_EQ(board->canvas->item_rect(items.front()),
                  QRectF(QPointF(0, 0), QSizeF(board->canvas->size())))
            << "the dimming layer covers the resized board";
        // The 1 is the dimming layer; sparks, rockets and flashes have one item each.
        EXPECT_EQ(items.size(), 1 + fw.spark_count() + fw.rocket_count() + fw.flash_count())
            << "every spark is on the canvas";
        board->_fireworks->run_frame();  // and the display goes on from there
    }
}

}  // namespace
}  // namespace jorvo
