// GoBoard: the toolbar, its buttons' states for dialogs the controller may not have, and labels
// that fit their buttons at every width.
#include <QGridLayout>
#include <QPushButton>

#include "base/lang.h"
#include "ui/board/go_board.h"
#include "ui/board/toolbar_fit.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace {

QString toolbar_style(int padding) {
    return QString(
               "QPushButton { background: #dcdcdc; color: #222222; border: %1px solid #8c8c8c;"
               " padding: 4px %2px; }"
               "QPushButton:pressed { background: #d0d0d0; color: #111111; }"
               "QPushButton:disabled { color: #a0a0a0; }"
               // Reached by Tab only (a click leaves the focus where it was), and then marked
               // without changing any size.
               "QPushButton:focus { border-color: #0b57d0; background: #cfe0fb; }")
        .arg(TOOLBAR_BORDER)
        .arg(padding);
}

}  // namespace

void GoBoard::build_toolbar() {
    toolbar_frame = new QWidget(this);
    // The labels are fitted to whatever width the window has; the minimum widths they get for
    // that must never hold the window wider in turn.
    toolbar_frame->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* grid = new QGridLayout(toolbar_frame);
    grid->setContentsMargins(TOOLBAR_MIN_MARGIN, 10, TOOLBAR_MIN_MARGIN, 4);
    // 2 px on each side of every button, none at the two ends.
    grid->setHorizontalSpacing(TOOLBAR_SPACING);
    grid->setVerticalSpacing(0);
    toolbar_frame->setStyleSheet(toolbar_style(toolbar_fit_.padding));
    const std::pair<QPushButton**, const char*> buttons[] = {
        {&btn_game, "btn_game"},         {&btn_resign, "btn_resign"}, {&btn_pass, "btn_pass"},
        {&btn_score, "btn_score"},       {&btn_kifu, "btn_kifu"},     {&btn_reset, "btn_reset"},
        {&btn_spectate, "btn_spectate"}, {&btn_review, "btn_review"}, {&btn_logout, "btn_logout"},
    };
    int col = 0;
    for (const auto& [slot, key] : buttons) {
        auto* b = new QPushButton(QString::fromStdString(L(key)), toolbar_frame);
        // Each button's own: a style sheet keeps a parent's font from reaching it.
        b->setFont(ui_font("Meiryo UI", static_cast<int>(TOOLBAR_POINT_SIZE)));
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::TabFocus);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The height of the full-size font, kept when the labels get smaller.
        b->setFixedHeight(b->sizeHint().height());
        grid->addWidget(b, 0, col);
        grid->setColumnStretch(col, col < 8 ? 1 : 0);
        *slot = b;
        ++col;
    }
    btn_logout->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
    apply_toolbar_fit(toolbar_fit_);
}

std::vector<QPushButton*> GoBoard::toolbar_buttons() const {
    if (!toolbar_frame) return {};
    return {btn_game,  btn_resign,   btn_pass,   btn_score, btn_kifu,
            btn_reset, btn_spectate, btn_review, btn_logout};
}

void GoBoard::fit_toolbar_labels() {
    if (!toolbar_frame) return;
    std::vector<QString> labels;
    for (QPushButton* b : toolbar_buttons()) labels.push_back(b->text());
    const ToolbarFit fit = fit_toolbar(labels, btn_game->font(), width(), toolbar_aligned_margin_);
    if (fit != toolbar_fit_) apply_toolbar_fit(fit);
}

void GoBoard::apply_toolbar_fit(const ToolbarFit& fit) {
    if (fit.padding != toolbar_fit_.padding)
        toolbar_frame->setStyleSheet(toolbar_style(fit.padding));
    QFont font = btn_game->font();
    font.setPointSizeF(fit.point_size);
    toolbar_fit_ = fit;
    // The stretching columns share what is left over, but none gets less than its label needs.
    for (QPushButton* b : toolbar_buttons()) {
        b->setFont(font);
        const int needed = toolbar_button_width(font, b->text(), fit.padding);
        if (b == btn_logout) {
            b->setFixedWidth(needed);
        } else {
            b->setMinimumWidth(needed);
        }
    }
    if (auto* grid = qobject_cast<QGridLayout*>(toolbar_frame->layout())) {
        grid->setContentsMargins(fit.margin, 10, fit.margin, 4);
    }
}

void GoBoard::set_toolbar_text(QPushButton* button, const QString& text) {
    if (!button || button->text() == text) return;
    button->setText(text);
    // A longer label ("Stop Watching") needs its own width, or its ends are cut off.
    apply_toolbar_fit(toolbar_fit_);
    fit_toolbar_labels();
}

void GoBoard::apply_language() {
    apply_key_tooltips();
    if (!toolbar_frame) return;
    const std::pair<QPushButton*, const char*> buttons[] = {
        {btn_game, "btn_game"},
        {btn_resign, "btn_resign"},
        {btn_pass, "btn_pass"},
        {btn_score, "btn_score"},
        {btn_kifu, "btn_kifu"},
        {btn_reset, "btn_reset"},
        {btn_spectate, _spectating ? "btn_spectate_stop" : "btn_spectate"},
        {btn_review, "btn_review"},
        {btn_logout, "btn_logout"},
    };
    for (const auto& [button, key] : buttons) button->setText(QString::fromStdString(L(key)));
    // The new labels may need other sizes than the old ones.
    apply_toolbar_fit(toolbar_fit_);
    fit_toolbar_labels();
    _update_time_display();
    draw_overlays_in_language();
}

bool GoBoard::can_open(BoardDialog kind) const {
    return app && app->has_dialog(kind);
}

// Buttons for dialogs the controller cannot open yet stay visibly disabled.
void GoBoard::update_dialog_buttons() {
    if (!app || !btn_game) return;
    if (!can_open(BoardDialog::Match)) btn_game->setEnabled(false);
    if (!can_open(BoardDialog::Records)) btn_kifu->setEnabled(false);
    if (!can_open(BoardDialog::Spectator) && !_spectating) btn_spectate->setEnabled(false);
    if (!can_open(BoardDialog::Review)) btn_review->setEnabled(false);
}

}  // namespace jorvo
