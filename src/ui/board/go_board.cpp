/*
 * Assembles the game screen's widgets, starts its delayed first drawing and keeps the players'
 * texts current. The constructor stacks toolbar, panel row and canvas in one column, then wires
 * canvas resizes and clicks to the board's handlers. Each panel is built by one shared routine
 * that stores its labels in the black or white fields, which the later text setters write to
 * directly. Delayed work goes through one helper, so a replaced scheduler takes over every later
 * call. Changes to names, ranks or captures end by fitting the panels again, since the text widths
 * decide the room they need.
 */
#include "ui/board/go_board.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "base/lang.h"
#include "base/theme.h"
#include "ui/board/stone_synthesis.h"
#include "ui/effects/fireworks.h"
#include "ui/sound/sound.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The label belongs to its parent, which deletes it. Its own transparent, borderless style lets
// the panel's background show through behind the text.
QLabel* make_label(const QString& text, const QFont& font, const std::string& colour,
                   QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(
        QString("color: %1; background: transparent; border: none;").arg(css_color(colour)));
    return label;
}

}  // namespace

GoBoard::GoBoard(QWidget* parent, BoardHost* host, BoardServices services)
    : QWidget(parent), app(host), services_(std::move(services)) {
    // The names must be set before build_panels, because build_panel copies them into the labels.
    black_name = L("player_default");
    white_name = L("player_default");
    // A child widget paints its palette's window colour only with auto-fill on; without it the
    // root background would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(qs(T("root_bg"))));
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (app) build_toolbar();
    build_panels();
    canvas = new BoardCanvas(this);
    canvas->setPalette(pal);
    // A tiny minimum lets the layout shrink the canvas as far as the window needs; the stretch of
    // 1 below gives it all the height left over.
    canvas->setMinimumSize(1, 1);
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    canvas->on_resized = [this](int w, int h) {
        _on_canvas_configure(w, h);
        // Follow the canvas while a record is being gone through, once the layout settled.
        if (nav_reposition_hooked_ && _reviewing) after(0, [this] { _position_nav_bar(); });
    };
    canvas->on_left_click = [this](QPointF pos) {
        // An open message box takes every click, so no stone can be played through it.
        if (_overlay_visible) {
            _on_overlay_click(pos);
        } else {
            on_click(pos);
        }
    };
    if (toolbar_frame) column->addWidget(toolbar_frame);
    column->addWidget(panel_row);
    column->addWidget(canvas, 1);
    build_nav_bar();
    build_keys();
    // This writes to the clock labels, so it has to come after build_panels.
    _update_time_display();
    update_dialog_buttons();
    warm_up_sound();
    initial_draw_job_ = after(50, [this] { _initial_draw(); });
}

GoBoard::~GoBoard() {
    _stop_timer();
    if (_fireworks) _fireworks->stop();
    // The guarded pointer is null if the dialog is already gone, so it is not deleted twice.
    if (_score_progress) _score_progress->deleteLater();
}

void GoBoard::set_scheduler(Scheduler scheduler) {
    scheduler_ = std::move(scheduler);
    // A first drawing still waiting moves to the new scheduler and its 50 ms start again; one that
    // has already run is not repeated.
    if (initial_draw_job_.pending()) {
        initial_draw_job_.cancel();
        initial_draw_job_ = after(50, [this] { _initial_draw(); });
    }
}

UiCall GoBoard::after(int delay_ms, std::function<void()> fn) {
    // Without a scheduler the board itself is the context of the posted call. A custom scheduler
    // knows nothing of the board, hence the guard below.
    if (!scheduler_) return post_to_ui(this, std::move(fn), delay_ms);
    // A call must never outlive the board it belongs to.
    return scheduler_(
        [guard = QPointer<GoBoard>(this), fn = std::move(fn)] {
            if (guard) fn();
        },
        delay_ms);
}

// Needs panel_row to exist. The two sides mirror each other: clocks sit at the outer edges,
// captures and win rates at the inner ones.
QFrame* GoBoard::build_panel(bool black) {
    auto* panel = new QFrame(panel_row);
    panel->setObjectName(black ? "blackPanel" : "whitePanel");
    // The ignored width keeps a long name from widening its panel, so the equal column stretches
    // really give two halves.
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    // The spacings here are repeated in panel_fit.cpp and must change together: margins 8 + 8 are
    // its 16, and the gaps 5 + 4 its 9. The name and rank sizes 12 and 10 are its first step too.
    top->setContentsMargins(8, 3, 8, 0);
    top->setSpacing(0);
    const auto panel_bg = T_rgb("panel_bg_rgb");
    auto* stone = new QLabel(panel);
    stone->setPixmap(QPixmap::fromImage(_make_stone_photoimage(10, black, panel_bg)));
    stone->setStyleSheet("background: transparent; border: none;");
    auto* name = make_label(qs(black ? black_name : white_name), ui_font("Yu Gothic UI", 12, true),
                            T("text_primary"), panel);
    auto* rank = make_label(QString(), ui_font("Yu Gothic UI", 10, true), T("rank_fg"), panel);
    auto* cap = make_label("↑ 0", ui_font("Yu Gothic UI", 10), T("cap_fg"), panel);
    if (black) {
        top->addWidget(stone);
        top->addSpacing(5);
        top->addWidget(name);
        top->addSpacing(4);
        top->addWidget(rank);
        top->addStretch(1);
        top->addWidget(cap);
    } else {
        top->addWidget(cap);
        top->addStretch(1);
        top->addWidget(stone);
        top->addSpacing(5);
        top->addWidget(name);
        top->addSpacing(4);
        top->addWidget(rank);
    }
    column->addLayout(top);

    auto* bottom_row = new QWidget(panel);
    bottom_row->setFixedHeight(38);
    bottom_row->setStyleSheet("background: transparent; border: none;");
    auto* bottom = new QHBoxLayout(bottom_row);
    bottom->setContentsMargins(8, 0, 8, 2);
    bottom->setSpacing(0);
    auto* clock = make_label("00:00", ui_font("Yu Gothic UI", 18, true),
                             T(black ? "timer_active" : "timer_inactive"), bottom_row);
    auto* winrate = make_label(QString(), ui_font("Yu Gothic UI", 11, true), "#4CAF50", bottom_row);
    if (black) {
        bottom->addWidget(clock);
        bottom->addStretch(1);
        bottom->addWidget(winrate);
    } else {
        bottom->addSpacing(8);
        bottom->addWidget(winrate);
        bottom->addStretch(1);
        bottom->addWidget(clock);
    }
    column->addWidget(bottom_row);

    if (black) {
        black_stone_label = stone;
        black_name_label = name;
        black_rank_label = rank;
        black_cap_label = cap;
        black_time_label = clock;
        black_winrate_label = winrate;
    } else {
        white_stone_label = stone;
        white_name_label = name;
        white_rank_label = rank;
        white_cap_label = cap;
        white_time_label = clock;
        white_winrate_label = winrate;
    }
    // The border style selects by object name, so that name has to be set by now. Black starts
    // highlighted, matching its active clock colour.
    set_panel_border(panel, black);
    return panel;
}

void GoBoard::set_panel_border(QFrame* panel, bool highlighted) {
    if (!panel) return;
    // Labels are frames too in Qt, so a bare QFrame rule would draw a border around each text; the
    // object name limits it to the panel.
    const QString style =
        QString("QFrame#%1 { background: %2; border: 2px solid %3; }")
            .arg(panel->objectName(), css_color(T("container_bg")),
                 css_color(T(highlighted ? "panel_highlight" : "panel_inactive")));
    // Setting a style sheet makes Qt restyle the panel and its children, so an unchanged style is
    // skipped.
    if (panel->styleSheet() != style) panel->setStyleSheet(style);
}

void GoBoard::build_panels() {
    panel_row = new QWidget(this);
    auto* grid = new QGridLayout(panel_row);
    grid->setContentsMargins(6, 10, 6, 4);
    // Must equal kPanelSpacing in panel_fit.cpp, which subtracts it when working out a panel's
    // width.
    grid->setHorizontalSpacing(6);  // 3 px on each panel's inner side
    black_panel = build_panel(true);
    white_panel = build_panel(false);
    grid->addWidget(black_panel, 0, 0);
    grid->addWidget(white_panel, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    judge_note_label =
        make_label(QString(), ui_font("Yu Gothic UI", 9), T("text_secondary"), panel_row);
    judge_note_label->setObjectName("judge_note");
    judge_note_label->setAlignment(Qt::AlignCenter);
    judge_note_label->hide();
    grid->addWidget(judge_note_label, 1, 0, 1, 2);
}

void GoBoard::set_judge_note(const QString& text) {
    judge_note_label->setText(text);
    // A hidden label takes no room in the grid, so the canvas gets the line's height back when the
    // note is emptied.
    judge_note_label->setVisible(!text.isEmpty());
}

void GoBoard::set_players(const std::string& b_name, const std::string& b_rank,
                          const std::string& w_name, const std::string& w_rank) {
    if (!b_name.empty()) {
        black_name = b_name;
        black_name_label->setText(qs(b_name));
    }
    if (!b_rank.empty()) {
        black_rank = b_rank;
        black_rank_label->setText(qs(b_rank));
    }
    if (!w_name.empty()) {
        white_name = w_name;
        white_name_label->setText(qs(w_name));
    }
    if (!w_rank.empty()) {
        white_rank = w_rank;
        white_rank_label->setText(qs(w_rank));
    }
    _align_panels();
}

void GoBoard::show_ranks(const std::string& b_rank, const std::string& w_rank) {
    black_rank = b_rank;
    white_rank = w_rank;
    black_rank_label->setText(qs(b_rank));
    white_rank_label->setText(qs(w_rank));
    _align_panels();
}

void GoBoard::refresh_capture_labels() {
    black_cap_label->setText(qs(std::string("↑ ") + std::to_string(game.captured_black)));
    white_cap_label->setText(qs(std::string("↑ ") + std::to_string(game.captured_white)));
    // A wider count, such as 9 becoming 10, leaves less room for the name and rank, which may need
    // a smaller font.
    fit_panel_texts();
}

std::string GoBoard::opponent_name() const {
    // While my_color is unset the comparison is false, so black's name is returned, just as when
    // the user plays white.
    return my_color == BLACK ? white_name : black_name;
}

void GoBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_toolbar_labels();
    _update_time_display();
    // The navigation bar is placed by hand rather than by the column layout, so it has to be moved
    // after a resize.
    if (_reviewing) _position_nav_bar();
}

}  // namespace jorvo
