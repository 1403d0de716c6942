/*
 * Lays out the common part of the tournament windows and runs their life from construction to
 * deferred deletion. A subclass constructor calls build(), then add_button() for each button, then
 * place_and_show(). Meanwhile a background query fetches the user's round, and its answer is
 * posted to the UI thread, where show_round() fills the heading. Texts are passed as functions
 * rather than strings, so that they can be made again in another language. shut_down() ends the
 * window once, whoever asks first.
 */
#include "ui/dialogs/tournament_window.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "base/background_work.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/shown_values.h"
#include "base/theme.h"
#include "core/match_settings.h"
#include "net/api_tournament.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/match_host.h"
#include "ui/language_follow.h"
#include "ui/post_to_ui.h"
#include "ui/ui_fonts.h"
#include "ui/widgets/glossy_pill_button.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString colour_style(const char* theme_key) {
    return QString("color: %1; background: transparent;").arg(css_color(T(theme_key)));
}

}  // namespace

// The round query starts before build() has made any label; show_round() copes with that by
// keeping the answer and checking heading_label. A plain QWidget subclass needs
// WA_StyledBackground for the style sheet's background to be painted.
TournamentWindow::TournamentWindow(QWidget* main_window, MatchHost* app,
                                   const TournamentSetup& setup)
    : QWidget(main_window, Qt::Window),
      app_(app),
      main_window_(main_window),
      terms_(read_tournament_terms(setup.tournament)) {
    setObjectName("tournament_window");
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(
        QString("#tournament_window { background: %1; }").arg(css_color(T("container_bg"))));
    start_round_query(setup);
}

TournamentWindow::~TournamentWindow() = default;

// To be called once, before add_button() and column(), which rely on the layouts made here.
// SetFixedSize ties the window to the layout's size hint, so it grows or shrinks when a heading
// arrives late or a translation is longer.
void TournamentWindow::build(Text title, const std::string& player, Text rank) {
    keep_in_language(this, [this, title] { setWindowTitle(qs(title())); });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 16, 0, 0);
    column_->setSpacing(0);
    column_->setSizeConstraint(QLayout::SetFixedSize);

    title_label = new QLabel(this);
    keep_in_language(title_label, [this, title] { title_label->setText(qs(title())); });
    title_label->setFont(ui_font("Yu Gothic UI", 15, true));
    title_label->setStyleSheet(colour_style("accent_gold"));
    title_label->setContentsMargins(28, 0, 28, 0);
    column_->addWidget(title_label);
    column_->addSpacing(2);

    heading_label = new QLabel(this);
    heading_label->setFont(ui_font("Yu Gothic UI", 13, true));
    heading_label->setStyleSheet(colour_style("text_primary"));
    heading_label->setContentsMargins(28, 0, 28, 0);
    on_language_change(heading_label, [this] {
        // Until a participant answer has come there is nothing to translate and the heading stays
        // empty.
        if (participant_) show_round(*participant_);
    });
    column_->addWidget(heading_label);
    column_->addSpacing(10);

    // The terms as the player's language writes them (the offer lists' way).
    const TournamentTerms terms = terms_;
    // Each row pairs the key of its caption with the function that makes its value. The functions
    // hold copies, so they do not depend on the arguments of build(). With default terms the time
    // row passes 600, 30 and 5, and 0 as the last argument.
    const std::pair<const char*, Text> rows[] = {
        {"col_player", [player] { return player.empty() ? std::string("-") : player; }},
        {"col_strength",
         [rank] {
             const std::string shown = rank();
             return shown.empty() ? std::string("-") : shown;
         }},
        {"col_time",
         [terms] {
             return shown_time_text("byoyomi", terms.main_time, terms.byoyomi, terms.periods, 0);
         }},
        {"col_komi", [terms] { return shown_value(format_komi_display(terms.komi)); }}};
    // Runs parallel to rows: entry i receives the value label of row i, so a new or moved row must
    // change both arrays.
    QLabel** values[] = {&player_value, &rank_value, &time_value, &komi_value};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        auto* line = new QHBoxLayout();
        line->setContentsMargins(28, 0, 28, 0);
        line->setSpacing(0);
        auto* label = new QLabel(this);
        keep_in_language(label, [label, key = rows[i].first] { label->setText(qs(L(key))); });
        label->setFont(ui_font("Yu Gothic UI", 12));
        label->setStyleSheet(colour_style("text_primary"));
        // A common minimum of 13 digit widths lines the values up; a longer caption pushes its own
        // value to the right. The font has to be set before it is measured.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString(13, '0')));
        auto* value = new QLabel(this);
        keep_in_language(value, [value, text = rows[i].second] { value->setText(qs(text())); });
        value->setFont(ui_font("Yu Gothic UI", 12, true));
        value->setStyleSheet(colour_style("text_primary"));
        line->addWidget(label);
        line->addWidget(value, 1);
        column_->addLayout(line);
        if (i + 1 < std::size(rows)) column_->addSpacing(3);
        *values[i] = value;
    }

    column_->addSpacing(18);
    buttons_ = new QHBoxLayout();
    buttons_->setContentsMargins(24, 0, 24, 0);
    buttons_->setSpacing(4);
    // The leading stretch pushes the buttons to the right edge, where they stand in the order they
    // were added.
    buttons_->addStretch(1);
    column_->addLayout(buttons_);
    column_->addSpacing(18);
}

// Needs the row made by build(). The function text gives the first caption, and again the caption
// for each language.
GlossyPillButton* TournamentWindow::add_button(Text text, Rgb base, Rgb focus,
                                               std::function<void()> command) {
    GlossyPillButton::Options look;
    look.text = qs(text());
    look.base = base;
    look.focus_border = focus;
    look.focus_border_width = 2;
    look.width = 110;
    look.height = 32;
    look.text_size = 14;
    look.text_stroke = false;
    look.command = std::move(command);
    auto* button = new GlossyPillButton(this, look);
    // A long translation ("Request game") is set smaller rather than cut off by the pill.
    keep_in_language(button, [button, text, look] {
        const QString shown = qs(text());
        QFont font =
            button->font_family().isEmpty() ? button->font() : QFont(button->font_family());
        font.setBold(true);
        int size = look.text_size;
        // The caption may take 110 - 16 = 94 pixels. Sizes 14 down to 9 are measured in bold and
        // the first that fits is used; if none does, the loop ends at 8, which is taken
        // unmeasured.
        for (; size > 8; --size) {
            font.setPointSize(size);
            if (QFontMetrics(font).horizontalAdvance(shown) <= look.width - 16) break;
        }
        button->set_text(shown);
        button->set_text_size(size);
    });
    buttons_->addWidget(button);
    return button;
}

// Centring uses the window's size, so adjustSize() comes first and the buttons must be in place by
// now.
void TournamentWindow::place_and_show() {
    adjustSize();
    centre_over(this, main_window_);
    follow_focus(this, app_);
    show();
    if (app_) app_->set_last_focused_dialog(this);
}

// Only the first call returns true, and callers tell the host on that result alone. closed_ is set
// before hide(), so anything that re-enters finds the window closed. deleteLater() leaves the
// members usable for the rest of the running handler.
bool TournamentWindow::shut_down() {
    if (closed_) return false;
    closed_ = true;
    hide();
    deleteLater();
    return true;
}

void TournamentWindow::_cleanup() {
    shut_down();
}

void TournamentWindow::show_round(const nlohmann::json& participant) {
    // Kept even when there is no label yet, because the language callback builds the heading from
    // this copy.
    participant_ = participant;
    if (heading_label) heading_label->setText(qs(tournament_round_heading(participant)));
}

void TournamentWindow::start_round_query(const TournamentSetup& setup) {
    if (setup.own_handle.empty() || setup.api_base_url.empty()) return;
    QPointer<TournamentWindow> self(this);
    // The worker gets copies of the address and handle, as setup may be gone before it runs. It
    // only passes self along and never looks through it.
    const bool started = run_in_background([self, base_url = setup.api_base_url,
                                            handle = setup.own_handle] {
        const net::ApiAnswer answer = net::api_tournament_participant(base_url, handle);
        if (!answer.reached || !answer.body.is_object()) {
            logging::channel("tournament")->info("Round of {} not known: the query failed", handle);
            return;
        }
        // The texts are looked up on the UI thread, where the language is changed.
        post_to_ui([self, body = answer.body] {
            // The window can be deleted while the query runs; self is then null and the answer is
            // dropped.
            if (self) self->show_round(body);
        });
    });
    if (!started) logging::channel("tournament")->warn("Round query not started");
}

}  // namespace jorvo
