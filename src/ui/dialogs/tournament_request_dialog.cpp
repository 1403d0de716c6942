/*
 * Keeps one flag, hosting_, in step with the host's standing game request, and derives the buttons
 * and the status line from it. The user's clicks change the flag and call the host;
 * clear_hosting() and request_lapsed() change it without calling back. Closing leaves the flag
 * alone.
 */
#include "ui/dialogs/tournament_request_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "base/lang.h"
#include "base/theme.h"
#include "ui/dialogs/match_host.h"
#include "ui/language_follow.h"
#include "ui/ui_fonts.h"
#include "ui/widgets/glossy_pill_button.h"
#include "ui/window_keys.h"

namespace jorvo {

// The rows read opponent_, since the parameter has been moved from. Without an opponent, handle
// and rank are empty and build() shows "-" for both. The status line is added to the column after
// build() has put the button row there, and gets its text before the window is measured.
TournamentRequestDialog::TournamentRequestDialog(QWidget* main_window, MatchHost* app,
                                                 const TournamentSetup& setup,
                                                 std::optional<DrawnOpponent> opponent,
                                                 bool requested)
    : TournamentWindow(main_window, app, setup),
      opponent_(std::move(opponent)),
      hosting_(requested) {
    setObjectName("tournament_window");
    build([terms = terms_] { return tournament_title(terms); },
          opponent_ ? opponent_->handle : std::string(),
          [rank = opponent_ ? opponent_->rank : std::string()] { return rank; });
    request_button = add_button([] { return L("tour_btn_request"); }, {50, 150, 50}, {40, 120, 40},
                                [this] { _on_request(); });
    set_default_button(request_button);
    request_button->setObjectName("tournament_request");
    withdraw_button = add_button([] { return L("tour_btn_cancel"); }, {180, 50, 50}, {140, 40, 40},
                                 [this] { _on_withdraw(); });
    withdraw_button->setObjectName("tournament_withdraw");
    close_button = add_button([] { return L("btn_close"); }, {159, 160, 160}, {89, 88, 87},
                              [this] { _close(); });
    close_button->setObjectName("tournament_close");

    // The status line, under the buttons.
    status_label = new QLabel(this);
    status_label->setFont(ui_font("Yu Gothic UI", 12));
    status_label->setStyleSheet(
        QString("color: %1; background: transparent;").arg(css_color(T("accent_gold"))));
    status_label->setContentsMargins(28, 0, 28, 0);
    column()->addWidget(status_label);
    column()->addSpacing(8);
    on_language_change(status_label, [this] {
        if (!status_key_.empty()) status_label->setText(QString::fromStdString(L(status_key_)));
    });
    show_state();
    place_and_show();
}

void TournamentRequestDialog::show_status(const std::string& key) {
    status_key_ = key;
    status_label->setText(QString::fromStdString(L(key)));
}

// With neither a request nor a missing opponent the status line stays as it was, so callers that
// end a request write their own text after this call. A standing request without a known opponent
// can still be withdrawn.
void TournamentRequestDialog::show_state() {
    request_button->setEnabled(!hosting_ && opponent_.has_value());
    withdraw_button->setEnabled(hosting_);
    if (!opponent_ && !hosting_) {
        show_status("tour_no_opponent");
    } else if (hosting_) {
        show_status("tour_waiting");
    }
}

void TournamentRequestDialog::_on_request() {
    if (closed() || hosting_ || !opponent_) return;
    if (app_) app_->start_hosting(terms_.settings(), [] {});
    hosting_ = true;
    show_state();
}

// hosting_ drops before the host is called, so a clear_hosting() from within stop_hosting() would
// return at once.
void TournamentRequestDialog::_on_withdraw() {
    if (closed() || !hosting_) return;
    hosting_ = false;
    if (app_) app_->stop_hosting("user");
    show_state();
    // Comes after show_state(), which may just have written "tour_no_opponent".
    show_status("match_cancelled");
}

void TournamentRequestDialog::clear_hosting() {
    if (!hosting_) return;
    hosting_ = false;
    // The flag changes even for a closed window; only the widgets are left alone then.
    if (!closed()) {
        show_state();
        status_label->clear();
    }
}

// Has no early return on hosting_: an open window shows the lapse even if the flag was down
// already.
void TournamentRequestDialog::request_lapsed() {
    hosting_ = false;
    if (closed()) return;
    show_state();
    show_status("tour_request_lapsed");
}

// hosting_ is not reset, so is_hosting() still gives the true state while the host handles
// on_match_dialog_closed().
void TournamentRequestDialog::_close() {
    if (!shut_down()) return;
    if (app_) app_->on_match_dialog_closed(this);
}

void TournamentRequestDialog::closeEvent(QCloseEvent* event) {
    _close();
    event->accept();
}

}  // namespace jorvo
