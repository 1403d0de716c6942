// GoBoard: counting a finished game behind a progress window, showing the result, and the
// celebration of a win.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "base/background_work.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/shown_values.h"
#include "ui/board/go_board.h"
#include "ui/effects/fireworks.h"
#include "ui/sound/sound.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A draw, like any unknown word, gives nullopt, so no player's colour can match it.
std::optional<int> colour_of_winner_word(const std::string& word) {
    if (word == WINNER_BLACK) return BLACK;
    if (word == WINNER_WHITE) return WHITE;
    return std::nullopt;
}

// Runs on a worker: the referee first when both players should see the same count, the local
// count when it gives nothing.
ScoreOutcome count_game(const BoardServices& services, bool ask_referee, const Grid& board,
                        const MoveHistory& moves, double komi, const std::string& rules) {
    // Exceptions end here and become an outcome without a winner, whose text _show_score_result
    // puts in its error message.
    try {
        if (ask_referee && services.referee_score) {
            if (std::optional<CountResult> r = services.referee_score(moves, komi, rules)) {
                return {r->winner, r->result_text};
            }
            logging::channel("board")->info("referee score failed; local fallback");
        }
        // Calling an empty std::function would throw, so a missing service is reported in plain
        // words instead.
        if (!services.local_count) return {std::nullopt, "no scoring service"};
        return services.local_count(board, komi, moves, rules);
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    } catch (...) {
        return {std::nullopt, "unknown error"};
    }
}

// The window shown while a count runs. It stays until the count is done: Escape or the window
// manager cannot take it away, so it always says truthfully that a count is running.
class CountingWindow : public QDialog {
  public:
    using QDialog::QDialog;

    void finish() {
        // Has to be set before close(), since closeEvent refuses until then.
        finished_ = true;
        // Fetched before closing, while the dialog is sure to exist. The QPointer turns null if
        // the main window is destroyed before the posted call runs.
        QPointer<QWidget> main = parentWidget() ? parentWidget()->window() : nullptr;
        close();
        // The keys go back to the game screen, where the result waits for its OK. A window
        // manager may do this by itself, but not every one does: closing a modal window can
        // leave no window active at all, which is only seen once the close has gone through.
        post_to_ui([main] {
            if (main && !QApplication::activeWindow()) main->activateWindow();
        });
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // QDialog answers Escape by rejecting itself, so the key is swallowed before it gets
        // there.
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!finished_) {
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
    }

  private:
    bool finished_ = false;
};

// Goes through finish() for a CountingWindow, because a plain close() would be ignored by it. A
// null pointer passes both tests and is harmless.
void close_counting_window(QPointer<QDialog>& window) {
    if (auto* counting = dynamic_cast<CountingWindow*>(window.data())) {
        counting->finish();
    } else if (window) {
        window->close();
    }
    window = nullptr;
}

}  // namespace

void GoBoard::set_score_enabled(bool enabled) {
    if (!btn_score) return;
    btn_score->setEnabled(enabled);
    // The Game menu's entry follows the button.
    if (app) app->_sync_game_menu_state();
}

// Starts a count and returns at once; the result comes back on the UI thread through
// _show_score_result. score_running_ keeps a second call from starting another count meanwhile.
void GoBoard::_calculate_score() {
    _delayed_score_after_id.cancel();
    if (score_running_) return;
    score_running_ = true;
    // The number marks this count, so that its result can be told from one that has been
    // abandoned.
    const int generation = ++score_generation_;
    temp_overlay_job_.cancel();
    temp_text_.reset();
    canvas->remove_tag(TEMP_OVERLAY_TAG);
    set_score_enabled(false);

    auto* progress = new CountingWindow(window());
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setWindowTitle(qs(L("score_title")));
    // Blocks input to the other windows during the count, while show() still returns immediately
    // and leaves the event loop running.
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(progress);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* label = new QLabel(qs(L("score_calculating")), progress);
    label->setFont(ui_font("Yu Gothic UI", 12));
    layout->addWidget(label);
    progress->adjustSize();
    progress->setFixedSize(progress->sizeHint());
    if (const QWidget* main = window()) {
        const QPoint centre = main->mapToGlobal(main->rect().center());
        // Half the window's own size is taken off to centre it: a centre of (960, 540) and a 200 ×
        // 80 window give (860, 500).
        progress->move(centre - QPoint(progress->width() / 2, progress->height() / 2));
    }
    progress->show();
    _score_progress = progress;

    const bool ask_referee = net_mode || _last_my_color.has_value() || _reviewing;
    // The worker gets its own copies of the board, moves, komi and rules, so play state on the UI
    // thread is not shared with it. The guarded pointer is examined only back on the UI thread.
    const bool started = run_in_background(
        [this_guard = QPointer<GoBoard>(this), services = services_, ask_referee, generation,
         board = game.board(), moves = game.move_history, komi = _komi, rules = _rules] {
            ScoreOutcome outcome = count_game(services, ask_referee, board, moves, komi, rules);
            post_to_ui([this_guard, generation, outcome = std::move(outcome)] {
                // Drops the result if the board is gone or the count was abandoned: a count
                // started as 5 is ignored once clear_game_screen has moved the number to 6.
                if (!this_guard || this_guard->score_generation_ != generation) return;
                this_guard->_show_score_result(outcome);
            });
        });
    // Without a worker no result would ever arrive, so an empty outcome is shown to close the
    // window and clear score_running_.
    if (!started) _show_score_result(ScoreOutcome{});
}

void GoBoard::_show_score_result(const ScoreOutcome& outcome) {
    score_running_ = false;
    close_counting_window(_score_progress);
    const bool draw = outcome.winner && *outcome.winner == WINNER_DRAW;
    // A winner and its text are joined with "の", so "黒" with text X becomes "黒のX"; a draw or an
    // error keeps its text alone.
    const std::string stored =
        outcome.winner && !draw ? *outcome.winner + "の" + outcome.text : outcome.text;
    const ShownText joined = [stored] { return qs(shown_result(stored)); };
    // A spectator sees the result as an overlay and leaves here, before the score button, the game
    // record and the rating are touched.
    if (_spectating) {
        _show_board_overlay(joined);
        if (app) app->_finish_spectate_passive();
        return;
    }
    set_score_enabled(true);
    if (!outcome.winner) {
        auto* box =
            new QMessageBox(QMessageBox::Critical, qs(L("msg_error")),
                            qs(L("msg_score_fail", outcome.text)), QMessageBox::Ok, window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() does not wait for the answer, and the box deletes itself when closed.
        box->open();
        return;
    }
    const std::optional<int> winner = colour_of_winner_word(*outcome.winner);
    const bool own = _last_my_color.has_value() && _own_result_pending;
    if (own) {
        // Cleared at first use, so counting the same game again neither celebrates nor saves it
        // twice.
        _own_result_pending = false;
        if (winner && *winner == *_last_my_color) celebrate_win();
        if (!draw && app) app->_save_game_record(*outcome.winner + outcome.text);
    }
    _show_centered_msgbox([] { return qs(L("score_title")); }, joined,
                          [this, own, winner] {
                              // Uses the copied own, because _own_result_pending is already false
                              // by now. For a draw, winner is nullopt.
                              if (own && app) app->_update_elo_after_game(winner);
                              if (app) app->_stop_match_listener();
                          });
    if (!_reviewing) show_nav_bar();
}

void GoBoard::clear_game_screen() {
    _delayed_score_after_id.cancel();
    if (score_running_) {
        score_running_ = false;
        // The worker is not stopped; raising the number makes its late result stale.
        // score_running_ is cleared here because that result will never reach _show_score_result.
        ++score_generation_;
        close_counting_window(_score_progress);
    }
    // Otherwise the voice, delayed until the fireworks end, could still play over the cleared
    // screen.
    victory_voice_job_.cancel();
    if (_fireworks) {
        _fireworks->stop();
        _fireworks.reset();
    }
    temp_overlay_job_.cancel();
    temp_text_.reset();
    canvas->remove_tag(TEMP_OVERLAY_TAG);
    hide_persistent_overlay();
    _hide_resign_confirm();
    board_overlay_text_.reset();
    canvas->remove_tag(BOARD_OVERLAY_TAG);
    _hide_overlay();
}

void GoBoard::celebrate_win() {
    if (_spectating) return;
    try {
        const double length = play_fireworks();
        // A length of zero or less falls back to 4 seconds, which times both the fireworks and the
        // voice: 4.0 becomes a delay of 4000 ms.
        const double seconds = length > 0 ? length : 4.0;
        // An earlier show still running is stopped before its handle is replaced.
        if (_fireworks) _fireworks->stop();
        _fireworks = launch_fireworks(canvas, seconds);
        victory_voice_job_.cancel();
        victory_voice_job_ = after(static_cast<int>(seconds * 1000), [] { play_victory_voice(); });
    } catch (const std::exception& e) {
        // A failed effect is only logged, so _show_score_result carries on to save and show the
        // result.
        logging::channel("board")->debug("win celebration skipped: {}", e.what());
    }
}

}  // namespace jorvo
