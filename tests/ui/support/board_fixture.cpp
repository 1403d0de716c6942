/*
 * Sets up a board whose delayed calls move only with the fake scheduler, and reaches what it draws
 * through canvas tags. wait_until is the exception to virtual time: it runs the real event loop
 * against a real clock, for results that arrive from other threads.
 */
#include "board_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "core/result_text.h"

namespace jorvo::test {

std::unique_ptr<GoBoard> make_board(FakeScheduler& time, BoardHost* host, BoardServices services,
                                    int width, int height) {
    auto board = std::make_unique<GoBoard>(nullptr, host, std::move(services));
    // Set before the board is shown, so that calls posted by the first layout already land on
    // virtual time.
    board->set_scheduler(time.scheduler());
    board->resize(width, height);
    board->show();
    QCoreApplication::processEvents();
    time.advance(200);  // the first drawing and any resize the layout caused
    board->_handle_resize();
    return board;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events.
    while (!done()) {
        if (clock.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QString texts_with_tag(const GoBoard& board, const char* tag) {
    QStringList texts;
    for (CanvasItemId id : board.canvas->find_with_tag(tag)) {
        const QString t = board.canvas->item_text(id);
        if (!t.isEmpty()) texts << t;
    }
    return texts.join("|");
}

QPointF pixel_of(const GoBoard& board, int x, int y) {
    return QPointF(board.geometry.px(x), board.geometry.py(y));
}

void click_message_box_ok(GoBoard& board) {
    for (CanvasItemId id : board.canvas->find_with_tag(MSG_OVERLAY_BUTTON_TAG)) {
        // Several items can carry the button's tag. The one without text is taken, and the search
        // ends with the click, which may change the items on the canvas.
        if (board.canvas->item_text(id).isEmpty()) {
            board.canvas->on_left_click(board.canvas->item_rect(id).center());
            return;
        }
    }
}

BoardServices simple_count_services() {
    BoardServices s;
    s.local_count = [](const Grid& grid, double komi, const MoveHistory&, const std::string&) {
        const CountResult r = simple_area_count(grid, komi, false);
        return ScoreOutcome{r.winner, r.result_text};
    };
    return s;
}

}  // namespace jorvo::test
