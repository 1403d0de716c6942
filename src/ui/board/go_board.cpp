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

QLabel* make_label(const QString& text, const QFont& font, const std::string& colour,
                   QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(
        QString("color: %1; background: transparent; border: none;").arg(css_color(colour)));
    return label;
}

QString toolbar_button_style() {
    return "QPushButton { background: #dcdcdc; color: #222222; border: 1px solid #8c8c8c;"
           " padding: 4px 8px; }"
           "QPushButton:pressed { background: #d0d0d0; color: #111111; }"
           "QPushButton:disabled { color: #a0a0a0; }";
}

}  // namespace

GoBoard::GoBoard(QWidget* parent, BoardHost* host, BoardServices services)
    : QWidget(parent), app(host), services_(std::move(services)) {
    black_name = L("player_default");
    white_name = L("player_default");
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
    canvas->setMinimumSize(1, 1);
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    canvas->on_resized = [this](int w, int h) {
        _on_canvas_configure(w, h);
        // Follow the canvas while a record is being gone through, once the layout settled.
        if (nav_reposition_hooked_ && _reviewing) after(0, [this] { _position_nav_bar(); });
    };
    canvas->on_left_click = [this](QPointF pos) {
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
    _update_time_display();
    update_dialog_buttons();
    warm_up_sound();
    initial_draw_job_ = after(50, [this] { _initial_draw(); });
}

GoBoard::~GoBoard() {
    _stop_timer();
    if (_fireworks) _fireworks->stop();
    if (_score_progress) _score_progress->deleteLater();
}

void GoBoard::set_scheduler(Scheduler scheduler) {
    scheduler_ = std::move(scheduler);
    if (initial_draw_job_.pending()) {
        initial_draw_job_.cancel();
        initial_draw_job_ = after(50, [this] { _initial_draw(); });
    }
}

UiCall GoBoard::after(int delay_ms, std::function<void()> fn) {
    if (!scheduler_) return post_to_ui(this, std::move(fn), delay_ms);
    // A call must never outlive the board it belongs to.
    return scheduler_(
        [guard = QPointer<GoBoard>(this), fn = std::move(fn)] {
            if (guard) fn();
        },
        delay_ms);
}

void GoBoard::build_toolbar() {
    toolbar_frame = new QWidget(this);
    auto* grid = new QGridLayout(toolbar_frame);
    grid->setContentsMargins(6, 10, 6, 4);
    // 2 px on each side of every button, none at the two ends.
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    const std::pair<QPushButton**, const char*> buttons[] = {
        {&btn_game, "btn_game"},         {&btn_resign, "btn_resign"}, {&btn_pass, "btn_pass"},
        {&btn_score, "btn_score"},       {&btn_kifu, "btn_kifu"},     {&btn_reset, "btn_reset"},
        {&btn_spectate, "btn_spectate"}, {&btn_review, "btn_review"}, {&btn_logout, "btn_logout"},
    };
    int col = 0;
    for (const auto& [slot, key] : buttons) {
        auto* b = new QPushButton(qs(L(key)), toolbar_frame);
        b->setFont(ui_font("Meiryo UI", 9));
        b->setStyleSheet(toolbar_button_style());
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addWidget(b, 0, col);
        grid->setColumnStretch(col, col < 8 ? 1 : 0);
        *slot = b;
        ++col;
    }
    btn_logout->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    btn_resign->setEnabled(false);
    btn_pass->setEnabled(false);
    btn_score->setEnabled(false);
    btn_review->setEnabled(false);
    connect(btn_game, &QPushButton::clicked, this, [this] { _open_match_dialog(); });
    connect(btn_resign, &QPushButton::clicked, this, [this] { _resign(); });
    connect(btn_pass, &QPushButton::clicked, this, [this] { _pass_turn(); });
    connect(btn_score, &QPushButton::clicked, this, [this] { _calculate_score(); });
    connect(btn_kifu, &QPushButton::clicked, this, [this] { _open_kifu_dialog(); });
    connect(btn_reset, &QPushButton::clicked, this, [this] {
        if (app) app->_reset_to_initial();
    });
    connect(btn_spectate, &QPushButton::clicked, this, [this] { _open_spectator_dialog(); });
    connect(btn_review, &QPushButton::clicked, this, [this] { _open_review_screen(); });
    connect(btn_logout, &QPushButton::clicked, this, [this] { _logout(); });
}

// Buttons for dialogs the controller cannot open yet stay visibly disabled.
void GoBoard::update_dialog_buttons() {
    if (!app || !btn_game) return;
    if (!app->has_dialog(BoardDialog::Match)) btn_game->setEnabled(false);
    if (!app->has_dialog(BoardDialog::Records)) btn_kifu->setEnabled(false);
    if (!app->has_dialog(BoardDialog::Spectator) && !_spectating) btn_spectate->setEnabled(false);
    if (!app->has_dialog(BoardDialog::Review)) btn_review->setEnabled(false);
}

QFrame* GoBoard::build_panel(bool black) {
    auto* panel = new QFrame(panel_row);
    panel->setObjectName(black ? "blackPanel" : "whitePanel");
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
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
    set_panel_border(panel, black);
    return panel;
}

void GoBoard::set_panel_border(QFrame* panel, bool highlighted) {
    if (!panel) return;
    const QString style =
        QString("QFrame#%1 { background: %2; border: 2px solid %3; }")
            .arg(panel->objectName(), css_color(T("container_bg")),
                 css_color(T(highlighted ? "panel_highlight" : "panel_inactive")));
    if (panel->styleSheet() != style) panel->setStyleSheet(style);
}

void GoBoard::build_panels() {
    panel_row = new QWidget(this);
    auto* grid = new QGridLayout(panel_row);
    grid->setContentsMargins(6, 10, 6, 4);
    grid->setHorizontalSpacing(6);  // 3 px on each panel's inner side
    black_panel = build_panel(true);
    white_panel = build_panel(false);
    grid->addWidget(black_panel, 0, 0);
    grid->addWidget(white_panel, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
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
}

void GoBoard::refresh_capture_labels() {
    black_cap_label->setText(qs(std::string("↑ ") + std::to_string(game.captured_black)));
    white_cap_label->setText(qs(std::string("↑ ") + std::to_string(game.captured_white)));
}

std::string GoBoard::opponent_name() const {
    return my_color == BLACK ? white_name : black_name;
}

void GoBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_reviewing) _position_nav_bar();
}

}  // namespace jorvo
