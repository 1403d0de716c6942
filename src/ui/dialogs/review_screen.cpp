/*
 * Runs the review window: it steps through a recorded game, lets other moves be tried, and shows
 * the judgement of the position. Nearly every action changes line_ and then calls refresh, which
 * rebuilds the board's scene from it and schedules an evaluation. Questions to the advisor run in
 * the background and come back through post_to_ui, where a guard tells whether the window still
 * exists. Sequence numbers, the asked index or the analysing flag then decide whether the answer
 * still fits. The background work receives copies of the moves, never the window's own state.
 */
#include "ui/dialogs/review_screen.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "base/background_work.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/theme.h"
#include "core/constants.h"
#include "core/gtp_vertex.h"
#include "core/sgf.h"
#include "engine/review_advisor.h"
#include "store/window_settings.h"
#include "ui/accessibility/board_speech.h"
#include "ui/accessibility/live_region.h"
#include "ui/board/board_keys.h"
#include "ui/board/stone_synthesis.h"
#include "ui/dialogs/dialog_accessibility.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/review_board_view.h"
#include "ui/dialogs/review_eval_bar.h"
#include "ui/dialogs/review_graph.h"
#include "ui/language_follow.h"
#include "ui/resource_paths.h"
#include "ui/ui_fonts.h"
#include "ui/widgets/glossy_button.h"
#include "ui/window_geometry.h"

namespace jorvo {

namespace {

auto log() {
    return logging::channel("review");
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

std::string percent_text(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", value);
    return text;
}

std::string one_decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Records up to the first resignation: the positions a game has.
std::size_t playable_count(const MoveHistory& moves) {
    // If nobody resigned, the search ends at the end of the list and the count is its whole
    // length. With 120 moves and a resignation as the 121st record, the count is 120.
    const auto resign = std::find_if(moves.begin(), moves.end(), [](const MoveRecord& r) {
        return r.action == MoveAction::Resign;
    });
    return static_cast<std::size_t>(resign - moves.begin());
}

// After a move the other colour is next. At the start the first recorded move decides, and with no
// moves at all Black begins, or White if stones were set up.
int side_after(const MoveHistory& moves, std::size_t count, const SetupStones& setup) {
    if (count > 0) return other_color(moves[count - 1].player);
    if (!moves.empty()) return moves.front().player;
    return setup.empty() ? BLACK : WHITE;
}

// Builds a self-contained copy of the first `count` moves that a background thread can use while
// the window goes on changing its line. `count` must not exceed the number of moves.
ReviewPosition position_of(const MoveHistory& moves, std::size_t count, const SetupStones& setup,
                           double komi) {
    return {setup, MoveHistory(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(count)),
            side_after(moves, count, setup), komi};
}

const char* kToolButtonStyle =
    "QPushButton { font-family: 'Meiryo UI'; font-size: 9pt; background: #dcdcdc; color: #222222;"
    " border: 1px solid #8a8a8a; padding: 4px 8px; }"
    "QPushButton:pressed { background: #d0d0d0; color: #111111; }"
    "QPushButton:disabled { color: #a0a0a0; }"
    "QPushButton:focus { border-color: #0b57d0; background: #cfe0fb; }";

const char* kNavButtonStyle =
    "QPushButton { border: 1px solid transparent; padding: 2px 4px; }"
    "QPushButton:focus { border-color: #0b57d0; }";

// The navigation row's keys, in the order of its buttons.
constexpr std::pair<BoardCommand, const char*> kNavKeys[] = {
    {BoardCommand::First, "keys_first"},         {BoardCommand::Back20, "keys_back20"},
    {BoardCommand::Back, "keys_back"},           {BoardCommand::Forward, "keys_forward"},
    {BoardCommand::Forward20, "keys_forward20"}, {BoardCommand::Last, "keys_last"},
};

}  // namespace

ReviewScreen::ReviewScreen(QWidget* parent, ReviewScreenSource source)
    : QWidget(parent, Qt::Window),
      source_(std::move(source)),
      line_(source_.moves, source_.game.setup),
      analysis_stop_(std::make_shared<std::atomic<bool>>(false)) {
    // Closing destroys the window, so an answer that arrives later has to test its guard before
    // touching it.
    setAttribute(Qt::WA_DeleteOnClose);
    keep_in_language(this, [this] { setWindowTitle(qs(L("rv_title"))); });
    setMinimumSize(520, 620);
    setStyleSheet(QString("ReviewScreen { background: %1; }").arg(css_color(T("root_bg"))));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(qs(T("root_bg"))));
    setPalette(palette);

    // One more than the moves, for the position before the first: 120 moves have 121 positions.
    const std::size_t positions = playable_count(line_.start_moves()) + 1;
    // A stored analysis is used only if it has a place for every position of this game, since
    // judgements are looked up by move count. Otherwise all places start empty.
    if (source_.game.analysis && source_.game.analysis->positions.size() == positions) {
        analysis_ = *source_.game.analysis;
    } else {
        analysis_.visits = source_.game_analysis_visits;
        analysis_.positions.assign(positions, std::nullopt);
    }
    // build comes first because the steps after it use its widgets; bind_keys also relies on the
    // navigation buttons it has collected.
    build();
    bind_keys();
    show_analysis();
    refresh();
    // After a language change: the buttons that name their state, the status, the mistakes
    // list and the text under the analysis.
    on_language_change(this, [this] {
        refresh_buttons();
        show_analysis();
        if (progress_text_) progress_label->setText(progress_text_());
    });

    bool restored = false;
    bool placed = false;  // a place of its own was stored, not only the default size
    if (source_.settings) {
        // Settings that cannot be read are logged and cost no more than the stored place; the
        // window still opens at its default size.
        try {
            placed = source_.settings->load("geometry").is_string();
            restored = restore_window(*source_.settings, this, "720x820");
        } catch (const std::exception& e) {
            log()->warn("review window geometry: {}", e.what());
        }
    }
    if (!restored) resize(720, 820);
    // A window without a stored place of its own is put over its parent, even if a size was
    // restored.
    if (!placed) centre_over(this, parent ? parent->window() : nullptr);
    show();
    focus();
}

ReviewScreen::~ReviewScreen() {
    // Covers destruction without a close event, as when the parent is deleted. The worker shares
    // ownership of the flag, so it can still read it once the window is gone.
    analysis_stop_->store(true);
    pending_evaluation_.cancel();
}

// ---- Layout ----------------------------------------------------------------------------------

void ReviewScreen::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(this);
    top_box_ = new QVBoxLayout(top);
    top_box_->setContentsMargins(10, 10, 10, 0);
    top_box_->setSpacing(0);
    top_box_->addWidget(build_toolbar());
    top_box_->addSpacing(4);
    top_box_->addWidget(build_names());

    auto* percents = new QHBoxLayout();
    percents->setContentsMargins(0, 6, 0, 0);
    black_percent_label = new QLabel(top);
    white_percent_label = new QLabel(top);
    for (QLabel* label : {black_percent_label, white_percent_label}) {
        label->setFont(ui_font("Meiryo UI", 10, true));
        label->setStyleSheet(QString("color: %1;").arg(css_color(T("text_primary"))));
    }
    percents->addWidget(black_percent_label);
    percents->addStretch(1);
    percents->addWidget(white_percent_label);
    top_box_->addLayout(percents);

    bar = new ReviewEvalBar(top);
    top_box_->addWidget(bar);
    status_label = new QLabel(top);
    status_label->setFont(ui_font("Meiryo UI", 9, true));
    status_label->setStyleSheet("color: #cc2222;");
    top_box_->addWidget(status_label);
    layout->addWidget(top);

    board = new ReviewBoardView(this);
    auto* board_box = new QHBoxLayout();
    board_box->setContentsMargins(10, 0, 10, 2);
    board_box->addWidget(board);
    layout->addLayout(board_box, 1);
    board->on_click = [this](Point p) { click_point(p); };
    board->on_double_click = [this](Point p) { double_click_point(p); };
    board->on_context = [this](std::optional<Point> p, QPoint global) {
        open_milestone_menu(p, global);
    };
    board->on_drawn = [this](int left, int right_gap) { align_to_board(left, right_gap); };

    auto* analysis_row = new QHBoxLayout();
    analysis_row->setContentsMargins(10, 2, 10, 2);
    analysis_row_ = analysis_row;
    graph = new ReviewGraph(this);
    graph->on_pick = [this](std::size_t index) {
        // A pick of the position already on show is ignored, so that its hints are not cleared for
        // nothing.
        if (line_.on_start_line() && line_.index() == index) return;
        line_.go_to_recorded(index);
        clear_hints();
        refresh();
    };
    mistakes_list = new QListWidget(this);
    mistakes_list->setFixedHeight(90);
    mistakes_list->setFixedWidth(200);
    mistakes_list->setFont(ui_font("Meiryo UI", 9));
    connect(mistakes_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The heading holds no number, which reads as 0, so it leads nowhere; the mistakes carry
        // their move counts, which start at 1.
        const auto move = item->data(Qt::UserRole).toULongLong();
        if (move == 0) return;
        line_.go_to_recorded(static_cast<std::size_t>(move));
        clear_hints();
        refresh();
    });
    analysis_row->addWidget(graph, 1);
    analysis_row->addWidget(mistakes_list);
    layout->addLayout(analysis_row);

    layout->addWidget(build_bottom());
}

QWidget* ReviewScreen::build_toolbar() {
    auto* row = new QWidget(this);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    auto make = [row](const char* key) {
        auto* button = new QPushButton(row);
        keep_in_language(button, [button, key] { button->setText(qs(L(key))); });
        button->setStyleSheet(kToolButtonStyle);
        button->setCursor(Qt::PointingHandCursor);
        // Tab reaches it; a click leaves the focus on the board.
        button->setFocusPolicy(Qt::TabFocus);
        return button;
    };
    analyse_button = make("rv_analyze");
    save_button = make("rv_save");
    connect(analyse_button, &QPushButton::clicked, this, [this] { toggle_analysis(); });
    connect(save_button, &QPushButton::clicked, this, [this] {
        if (!source_.choose_save_path) return;
        source_.choose_save_path(
            [window = QPointer<ReviewScreen>(this)](const std::filesystem::path& path) {
                if (window && !window->is_closed()) window->save_record(path);
            });
    });
    box->addWidget(analyse_button);
    box->addWidget(save_button);
    box->addStretch(1);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(2);
    back_button = make("rv_back");
    mark_button = make("rv_mile");
    unmark_button = make("rv_mile_clear");
    ai_button = make("rv_ai_continue");
    hints_button = make("rv_candidates");
    // Room for eight digits plus 18 pixels: with digits 7 wide that is 74. Two of these three
    // buttons change their text while in use, and the floor evens out their widths.
    const int eight_chars = QFontMetrics(ui_font("Meiryo UI", 9)).horizontalAdvance('0') * 8 + 18;
    for (QPushButton* b : {back_button, ai_button, hints_button}) b->setMinimumWidth(eight_chars);
    connect(back_button, &QPushButton::clicked, this, [this] { back_to_start(); });
    connect(mark_button, &QPushButton::clicked, this, [this] { mark_milestone(); });
    connect(unmark_button, &QPushButton::clicked, this, [this] { drop_milestone(); });
    connect(ai_button, &QPushButton::clicked, this, [this] { toggle_ai(); });
    connect(hints_button, &QPushButton::clicked, this, [this] { toggle_candidates(); });
    int column = 0;
    // This order is the order on screen; each button takes the next column, with equal stretch.
    for (QPushButton* b : {back_button, mark_button, unmark_button, ai_button, hints_button}) {
        grid->addWidget(b, 0, column);
        grid->setColumnStretch(column++, 1);
    }
    box->addLayout(grid);
    return row;
}

QWidget* ReviewScreen::build_names() {
    auto* row = new QWidget(this);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    // The label is handed back through text_out, so one function fills both black_label and
    // white_label.
    auto panel = [&](bool black, const std::string& name, const std::string& rank,
                     QLabel*& text_out) {
        auto* frame = new QFrame(row);
        frame->setStyleSheet(QString("QFrame { background: %1; border: 2px solid %2; }"
                                     "QLabel { border: none; color: %3; }")
                                 .arg(css_color(T("container_bg")), css_color(T("panel_highlight")),
                                      css_color(T("text_primary"))));
        auto* inner = new QHBoxLayout(frame);
        inner->setContentsMargins(10, 6, 10, 6);
        auto* stone = new QLabel(frame);
        stone->setPixmap(
            QPixmap::fromImage(_make_stone_photoimage(10, black, T_rgb("panel_bg_rgb"))));
        text_out = new QLabel(frame);
        text_out->setFont(ui_font("Meiryo UI", 12, true));
        // An empty rank, or an empty name and rank, would leave blanks at the end; they are cut
        // off below, while the blank that separates the text from the stone stays in front of a
        // name.
        QString text = qs(" " + name + " " + rank);
        while (text.endsWith(' ')) text.chop(1);
        text_out->setText(text);
        inner->addWidget(stone);
        inner->addWidget(text_out, 1);
        box->addWidget(frame, 1);
    };
    panel(true, source_.game.black_name, source_.game.black_rank, black_label);
    panel(false, source_.game.white_name, source_.game.white_rank, white_label);
    return row;
}

QWidget* ReviewScreen::build_bottom() {
    auto* row = new QWidget(this);
    bottom_row_ = new QHBoxLayout(row);
    bottom_row_->setContentsMargins(10, 4, 10, 10);
    progress_label = new QLabel(row);
    progress_label->setFont(ui_font("Meiryo UI", 9));
    // The navigation buttons keep their room; the status gives way (and is elided).
    progress_label->setMinimumWidth(1);
    progress_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress_label->setStyleSheet(QString("color: %1;").arg(css_color(T("text_primary"))));
    bottom_row_->addWidget(progress_label, 1);

    auto* nav = new QHBoxLayout();
    nav->setSpacing(1);
    struct NavButton {
        const char* image;
        const char* fallback;
        std::function<void()> action;
    };
    // The order must stay that of kNavKeys, because bind_keys joins buttons and keys by their
    // position.
    const NavButton buttons[] = {
        {"nav_first.png", "⏮", [this] { nav_first(); }},
        {"nav_prevX.png", "⏪", [this] { nav_step(-20); }},
        {"nav_prev.png", "◀", [this] { nav_step(-1); }},
        {"nav_next.png", "▶", [this] { nav_step(1); }},
        {"nav_nextX.png", "⏩", [this] { nav_step(20); }},
        {"nav_last.png", "⏭", [this] { nav_last(); }},
    };
    for (const NavButton& nav_button : buttons) {
        auto* button = new QPushButton(row);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        button->setStyleSheet(kNavButtonStyle);
        const QPixmap icon(qs((ui_resource_dir() / nav_button.image).string()));
        // If the image cannot be loaded, the button shows the symbol as text and remains usable.
        if (!icon.isNull()) {
            button->setIcon(QIcon(icon));
            button->setIconSize(icon.size());
        } else {
            button->setText(QString::fromUtf8(nav_button.fallback));
            button->setFont(ui_font("Yu Gothic UI", 12));
        }
        connect(button, &QPushButton::clicked, this, nav_button.action);
        nav->addWidget(button);
        nav_buttons.push_back(button);
    }
    bottom_row_->addLayout(nav);

    GlossyButton::Options look;
    look.text = qs(L("rv_close"));
    look.width = 100;
    look.height = 33;
    look.base = {125, 125, 125};
    look.font = ui_font("Yu Gothic UI", 11, true);
    look.depth = 0.7;
    look.focus_border = {89, 84, 85};
    look.focus_border_width = 2;
    look.command = [this] { close(); };
    close_button = new GlossyButton(row, look);
    on_language_change(close_button, [this] { close_button->set_text(qs(L("rv_close"))); });
    auto* right = new QHBoxLayout();
    right->addStretch(1);
    right->addWidget(close_button);
    // Stretched by the same factor as the status label on the left, which balances the space on
    // both sides of the navigation buttons.
    bottom_row_->addLayout(right, 1);
    return row;
}

// The same keys as on the game screen: the cursor's are the board view's own, the navigation
// row's press its buttons anywhere in the window.
void ReviewScreen::bind_keys() {
    board->setProperty("jorvo_handles_return", true);
    keep_in_language(board, [this] { board->setToolTip(qs(L("keys_board_tooltip"))); });
    for (std::size_t i = 0; i < nav_buttons.size() && i < std::size(kNavKeys); ++i) {
        QPushButton* button = nav_buttons[i];
        const auto [command, text] = kNavKeys[i];
        // The two values are copied into captures of their own, since the names of a structured
        // binding cannot be captured directly before C++20.
        keep_in_language(button, [button, command = command, text = text] {
            button->setToolTip(tooltip_with_key(qs(L(text)), command));
        });
        auto* shortcut = new QShortcut(board_key(command), this);
        // Holding the key down counts as one press, so the game does not run on by itself.
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled()) button->click();
        });
    }
    // What is at the cursor, and the whole position, for a screen reader.
    auto* say_point = new QShortcut(board_key(BoardCommand::SayPoint), this);
    // The texts are put together when the key is pressed, from the scene the board shows at that
    // moment.
    connect(say_point, &QShortcut::activated, this, [this] {
        announce(this, review_point_description(board->scene().position, board->cursor->point(),
                                                review_last_move(*board),
                                                review_hint_rank(*board, board->cursor->point()),
                                                review_milestone(*board, board->cursor->point())));
    });
    auto* say_position = new QShortcut(board_key(BoardCommand::SayPosition), this);
    connect(say_position, &QShortcut::activated, this, [this] {
        announce(this, position_summary(board->scene().position, review_last_move(*board)));
    });
}

void ReviewScreen::align_to_board(int left, int right_gap) {
    // A short window's small board would squeeze the rows of buttons: they keep their width,
    // the margins giving way on both sides alike.
    const int rows_need =
        std::max(top_box_->minimumSize().width() - top_box_->contentsMargins().left() -
                     top_box_->contentsMargins().right(),
                 bottom_row_->minimumSize().width() - bottom_row_->contentsMargins().left() -
                     bottom_row_->contentsMargins().right());
    // The 20 are the fixed margins of 10 on each side. With a width of 720 and rows needing 640,
    // 60 is spare; wished gaps of 59 and 59 add up to 118, so 60 is shared in proportion, 30 to
    // each side.
    const int spare = width() - 20 - rows_need;
    if (spare < left + right_gap) {
        const int total = std::max(0, spare);
        // With no gap wished on either side there is no proportion to follow, and dividing by
        // their sum would be a division by zero; the rest is halved.
        const int share = left + right_gap > 0 ? total * left / (left + right_gap) : total / 2;
        right_gap = total - share;
        left = share;
    }
    // New margins lead to a new layout and another paint, which calls this again. Without this
    // return for unchanged values the two could keep setting each other off.
    if (alignment_ == std::pair{left, right_gap}) return;
    alignment_ = {left, right_gap};
    top_box_->setContentsMargins(10 + left, 10, 10 + right_gap, 0);
    bottom_row_->setContentsMargins(10 + left, 4, 10 + right_gap, 10);
    analysis_row_->setContentsMargins(10 + left, 2, 10 + right_gap, 2);
}

// ---- Showing ---------------------------------------------------------------------------------

void ReviewScreen::refresh() {
    if (closed_) return;
    ReviewBoardScene scene;
    scene.position = line_.position();
    const std::size_t index = line_.index();
    // The index counts the moves played, so the last one shown is at index - 1, and the start
    // position has none.
    if (index > 0) scene.last = line_.moves()[index - 1];
    int number = 0;
    for (std::size_t m : line_.milestones()) {
        // Counted before anything is skipped, so a milestone keeps its number wherever the review
        // stands. With milestones at 5, 12 and 30 and the position after move 20, the labels are
        // M1 and M2, and 30 is M3 once it is reached.
        ++number;
        if (m > index) continue;
        const MoveRecord& record = line_.moves()[m - 1];
        if (record.action != MoveAction::Move) continue;
        // The stone on the point may stem from another move if the first was captured and the
        // point played again; the label belongs to its own stone only.
        if (line_.milestone_of_stone(record.x, record.y) != m) continue;
        scene.milestone_labels.emplace_back(Point{record.x, record.y}, number);
    }
    scene.hints = hints_;
    scene.side_to_move = line_.side_to_move();
    board->set_scene(std::move(scene));
    graph->set_current(index);
    refresh_buttons();
    // Harmless after changes that leave the moves alone, such as a new milestone: the evaluation
    // is keyed by the moves and is not asked for twice.
    schedule_evaluation();
}

void ReviewScreen::refresh_buttons() {
    unmark_button->setEnabled(!line_.milestones().empty());
    ai_button->setText(qs(L(ai_colour_ ? "rv_ai_stop" : "rv_ai_continue")));
    // The button offers to clear while an answer is awaited as well as when hints are shown,
    // matching what toggle_candidates does on a press.
    hints_button->setText(qs(L(wanting_hints_ || !hints_.empty() ? "rv_clear" : "rv_candidates")));
    analyse_button->setText(qs(L(analysing_ ? "rv_analyze_stop" : "rv_analyze")));
    // While running, the button stops the analysis, so it must stay enabled; when nothing is left
    // to judge it has no use.
    analyse_button->setEnabled(analysing_ || !analysis_.complete());
    black_percent_label->setText(black_ ? qs(percent_text(*black_)) : QString());
    white_percent_label->setText(black_ ? qs(percent_text(100.0 - *black_)) : QString());
    bar->set_black(black_);
    status_label->setText(qs(status_text()));
}

void ReviewScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown, the buttons have their style and their true sizes.
    keep_buttons_whole();
}

// The window is never narrower than its rows of buttons with their whole texts.
void ReviewScreen::keep_buttons_whole() {
    if (!layout()) return;
    // Brings the layout's figures up to date first, as button texts may have changed since the
    // last pass.
    layout()->activate();
    // Takes the larger of each measure: a layout needing 560 by 600 gives a least size of 560 by
    // 620.
    const QSize least = QSize(520, 620).expandedTo(layout()->minimumSize());
    if (least != minimumSize()) setMinimumSize(least);
}

void ReviewScreen::set_status(const std::string& key) {
    // The key is stored, not the text, so refresh_buttons can word the status anew after a
    // language change.
    status_key_ = key;
    status_label->setText(qs(status_text()));
}

std::string ReviewScreen::status_text() const {
    return status_key_.empty() ? std::string() : L(status_key_);
}

// Takes a function so that the line can be made again in another language; null empties it. The
// function outlives the call and must not hold references to a caller's locals.
void ReviewScreen::show_progress(std::function<QString()> text) {
    progress_text_ = std::move(text);
    progress_label->setText(progress_text_ ? progress_text_() : QString());
}

// Raising the number makes an answer still under way out of date, so hints for an earlier position
// cannot appear on the present one.
void ReviewScreen::clear_hints() {
    hints_.clear();
    wanting_hints_ = false;
    ++hint_sequence_;
}

// Follows a move just added by the user or the AI. The hints go before refresh, which would
// otherwise copy them into the new scene.
void ReviewScreen::after_cut() {
    clear_hints();
    refresh();
    if (source_.stone_sound) source_.stone_sound();
}

void ReviewScreen::focus() {
    if (closed_) return;
    raise();
    activateWindow();
    board->setFocus();
}

// ---- Navigation and trying moves ------------------------------------------------------------

void ReviewScreen::nav_step(int delta) {
    const bool forward = line_.step(delta);
    clear_hints();
    refresh();
    // The stone is heard only when step reports true and not on the way back.
    if (forward && source_.stone_sound) source_.stone_sound();
}

void ReviewScreen::nav_first() {
    line_.go_first();
    clear_hints();
    refresh();
}

void ReviewScreen::nav_last() {
    line_.go_last();
    clear_hints();
    refresh();
}

void ReviewScreen::click_point(Point point) {
    just_placed_.reset();
    // While the AI owes a move for the side to play, a click must not place its stone.
    if (ai_colour_ && *ai_colour_ == line_.side_to_move()) return;
    if (!line_.try_move(point.x, point.y)) return;
    // Remembered for a double click: its first press has then already placed this stone, and
    // double_click_point must leave it alone.
    just_placed_ = point;
    after_cut();
    // Comes after the user's move is in the line, as ai_turn compares the side now to move with
    // the AI's colour.
    ai_turn();
}

void ReviewScreen::double_click_point(Point point) {
    // The double click that began by placing this stone ends here; otherwise it could go on to
    // toggle a milestone on the stone it had just put down.
    if (just_placed_ == point) {
        just_placed_.reset();
        return;
    }
    just_placed_.reset();
    if (auto milestone = line_.milestone_of_stone(point.x, point.y)) {
        line_.toggle(*milestone);
        refresh();
    }
}

void ReviewScreen::back_to_start() {
    if (!line_.back_to_start()) return;
    clear_hints();
    refresh();
}

void ReviewScreen::mark_milestone() {
    if (line_.mark()) refresh();
}

void ReviewScreen::drop_milestone() {
    if (line_.drop_last()) refresh();
}

void ReviewScreen::clear_milestones() {
    line_.clear_milestones();
    refresh();
}

void ReviewScreen::open_milestone_menu(std::optional<Point> point, QPoint global) {
    std::optional<std::size_t> target;
    if (point) target = line_.milestone_of_stone(point->x, point->y);
    // Away from a marked stone the menu is about the position on show. At the start of the game
    // there may be no target, and then neither setting nor unsetting is offered.
    if (!target && line_.index() > 0) target = line_.index();
    QMenu menu(this);
    QAction* set = menu.addAction(qs(L("rv_mile_set")));
    QAction* unset = menu.addAction(qs(L("rv_mile_unset")));
    menu.addSeparator();
    QAction* clear = menu.addAction(qs(L("rv_mile_clear_all")));
    set->setEnabled(target && !line_.is_marked(*target));
    unset->setEnabled(target && line_.is_marked(*target));
    clear->setEnabled(!line_.milestones().empty());
    connect(set, &QAction::triggered, this, [this, target] {
        // The mark is tested again when the entry is chosen, because toggle alone would turn an
        // already set milestone off.
        if (target && !line_.is_marked(*target)) line_.toggle(*target);
        refresh();
    });
    connect(unset, &QAction::triggered, this, [this, target] {
        if (target && line_.is_marked(*target)) line_.toggle(*target);
        refresh();
    });
    connect(clear, &QAction::triggered, this, [this] { clear_milestones(); });
    // Returns when the menu closes, which is why a menu living on the stack suffices.
    menu.exec(global);
}

// ---- Hints and the AI -----------------------------------------------------------------------

void ReviewScreen::toggle_candidates() {
    if (wanting_hints_ || !hints_.empty()) {
        clear_hints();
        refresh();
        return;
    }
    wanting_hints_ = true;
    // Each request gets its own number; apply_hints accepts an answer only while that number is
    // still the latest.
    const long sequence = ++hint_sequence_;
    refresh_buttons();
    auto advisor = source_.advisor;
    const ReviewPosition position =
        position_of(line_.moves(), line_.index(), line_.setup(), source_.game.komi);
    // Runs on the background thread, so it does nothing but pass the points to the UI thread,
    // where the guard is tested.
    auto done = [window = guard(), sequence](std::vector<Point> points) {
        post_to_ui([window, sequence, points = std::move(points)] {
            if (window) window->apply_hints(sequence, points);
        });
    };
    // Without an advisor, or when the work cannot be started, an empty answer is given at once;
    // otherwise the button would go on waiting.
    if (!advisor ||
        !run_in_background([advisor, position, done] { done(advisor->hints(position)); })) {
        apply_hints(sequence, {});
    }
}

void ReviewScreen::apply_hints(long sequence, const std::vector<Point>& points) {
    if (closed_ || !wanting_hints_ || sequence != hint_sequence_) return;
    // An empty list means no help was to be had: the waiting ends and the status says so.
    if (points.empty()) {
        wanting_hints_ = false;
        set_status("rv_local_only");
        refresh_buttons();
        return;
    }
    hints_ = points;
    refresh();
}

void ReviewScreen::toggle_ai() {
    // Switching off does not interrupt a question under way; its answer finds no matching colour
    // in apply_ai_move and is dropped.
    if (ai_colour_) {
        ai_colour_.reset();
        refresh_buttons();
        return;
    }
    ai_colour_ = line_.side_to_move();
    refresh_buttons();
    ai_turn();
}

void ReviewScreen::ai_turn() {
    // One question at a time: ai_busy_ stays set until the answer arrives, and a call in between
    // does nothing.
    if (!ai_colour_ || ai_busy_ || closed_ || line_.side_to_move() != *ai_colour_) return;
    ai_busy_ = true;
    set_status("rv_ai_thinking");
    // The index and colour travel with the question so that the answer can be checked against what
    // the window shows by then.
    const std::size_t asked = line_.index();
    const int colour = *ai_colour_;
    auto advisor = source_.advisor;
    const ReviewPosition position =
        position_of(line_.moves(), line_.index(), line_.setup(), source_.game.komi);
    auto done = [window = guard(), asked, colour](std::optional<std::string> move) {
        post_to_ui([window, asked, colour, move = std::move(move)] {
            if (window) window->apply_ai_move(asked, colour, move);
        });
    };
    if (!advisor ||
        !run_in_background([advisor, position, done] { done(advisor->ai_move(position)); })) {
        apply_ai_move(asked, colour, std::nullopt);
    }
}

void ReviewScreen::apply_ai_move(std::size_t asked_index, int colour,
                                 const std::optional<std::string>& move) {
    // Cleared before any of the tests below, for a refused answer must also free the way for the
    // next question.
    ai_busy_ = false;
    set_status("");
    if (closed_ || ai_colour_ != colour) return;
    // No move means the advisor could not help: the AI is switched off, so that it is not asked
    // again after the user's next move.
    if (!move) {
        ai_colour_.reset();
        set_status("rv_local_only");
        refresh_buttons();
        return;
    }
    // The user has gone to another position meanwhile, where this move does not belong.
    if (line_.index() != asked_index) return;
    const GtpVertex vertex = gtp_vertex_to_coords(*move);
    if (vertex.kind == MoveAction::Move) {
        if (!line_.try_move(vertex.x, vertex.y)) {
            log()->warn("review AI answered an illegal move {}", *move);
            return;
        }
    } else {
        // An answer that names no point is entered as a pass.
        line_.play_pass();
    }
    after_cut();
}

// ---- The evaluation bar ---------------------------------------------------------------------

std::optional<PositionJudgement> ReviewScreen::stored_judgement() const {
    // The analysis covers the recorded game, so it says nothing about a line with tried moves,
    // even at the same move count. A place not yet judged gives an empty result too.
    if (!line_.on_start_line() || line_.index() >= analysis_.positions.size()) return std::nullopt;
    return analysis_.positions[line_.index()];
}

void ReviewScreen::schedule_evaluation(bool force) {
    // The index alone would not do: after another tenth move is tried, the index is still 10 but
    // the position differs, so the moves are compared as well.
    std::pair<std::size_t, MoveHistory> key{line_.index(), line_.moves_to_index()};
    if (!force && eval_key_ == key) return;
    eval_key_ = std::move(key);
    // Drops a start that is still waiting out its delay, so that quick stepping asks about the
    // position where the user stops and not about those in between.
    pending_evaluation_.cancel();
    if (auto stored = stored_judgement()) {
        // An analysed position needs no engine.
        ++eval_sequence_;
        evaluating_ = false;
        black_ = stored->black;
        // The status line is shared: while the AI is thinking, its message has precedence over the
        // evaluation's.
        if (!ai_busy_) set_status("");
        refresh_buttons();
        return;
    }
    if (!ai_busy_) set_status("rv_thinking");
    refresh_buttons();
    pending_evaluation_ = post_to_ui(
        this, [this] { start_evaluation(); }, source_.evaluation_delay_ms);
}

void ReviewScreen::start_evaluation() {
    if (closed_) return;
    // Taking a new number here means that, of several evaluations under way, only the one begun
    // last may fill the bar.
    const long sequence = ++eval_sequence_;
    evaluating_ = true;
    auto advisor = source_.advisor;
    const ReviewPosition position =
        position_of(line_.moves(), line_.index(), line_.setup(), source_.game.komi);
    auto done = [window = guard(), sequence](std::optional<double> black) {
        post_to_ui([window, sequence, black] {
            if (window) window->apply_evaluation(sequence, black);
        });
    };
    if (!advisor || !run_in_background(
                        [advisor, position, done] { done(advisor->evaluate(position).black); })) {
        apply_evaluation(sequence, std::nullopt);
    }
}

void ReviewScreen::apply_evaluation(long sequence, std::optional<double> black) {
    if (closed_ || sequence != eval_sequence_) return;
    evaluating_ = false;
    // Without a value the bar keeps its last figure, and the status tells that no engine answered.
    if (black) black_ = black;
    if (!ai_busy_) set_status(black ? "" : "rv_no_engine");
    refresh_buttons();
}

// ---- The whole game -------------------------------------------------------------------------

void ReviewScreen::toggle_analysis() {
    if (analysing_) {
        // The worker is only told to stop and is not waited for; the window shows the stopped
        // state right away.
        analysis_stop_->store(true);
        analysing_ = false;
        show_progress(nullptr);
        refresh_buttons();
        return;
    }
    if (analysis_.complete() || !source_.advisor) return;
    // Each run has a flag of its own. Resetting the old one could set a former worker going again
    // that had not yet looked at it.
    analysis_stop_ = std::make_shared<std::atomic<bool>>(false);
    analysing_ = true;
    refresh_buttons();
    show_progress(
        [this] { return qs(L("rv_analyzing", analysis_.judged(), analysis_.positions.size())); });

    // Only places without a judgement are asked for, so a stopped analysis goes on where it left
    // off: with 40 of 121 judged, 81 remain.
    std::vector<std::size_t> wanted;
    for (std::size_t i = 0; i < analysis_.positions.size(); ++i) {
        if (!analysis_.positions[i]) wanted.push_back(i);
    }
    auto advisor = source_.advisor;
    auto stop = analysis_stop_;
    // The recorded game is judged even if the board shows a tried line, because the places in
    // analysis_ belong to the recorded moves.
    const MoveHistory moves = line_.start_moves();
    const SetupStones setup = line_.setup();
    const double komi = source_.game.komi;
    const int visits = analysis_.visits > 0 ? analysis_.visits : EVAL_VISITS;
    auto report = [window = guard()](std::size_t index, std::optional<PositionJudgement> judgement,
                                     bool last) {
        post_to_ui([window, index, judgement, last] {
            if (window) window->apply_position_judgement(index, judgement, last);
        });
    };
    // Captures by value, so the worker has its own moves, list and shared flag and needs nothing
    // from the window.
    const bool started = run_in_background([=] {
        for (std::size_t n = 0; n < wanted.size(); ++n) {
            if (stop->load()) return;
            const std::size_t index = wanted[n];
            auto judgement = advisor->judge(position_of(moves, index, setup, komi), visits);
            // Asked again because a judgement takes time, and a stop during it makes the result
            // unwanted.
            if (stop->load()) return;
            // The last report is marked as such, which is how the UI side learns that the run has
            // ended.
            report(index, judgement, n + 1 == wanted.size());
        }
    });
    if (!started) {
        analysing_ = false;
        refresh_buttons();
    }
}

void ReviewScreen::apply_position_judgement(std::size_t index,
                                            const std::optional<PositionJudgement>& judgement,
                                            bool last) {
    // A report already on its way when the analysis was stopped arrives here and is ignored.
    if (closed_ || !analysing_ || index >= analysis_.positions.size()) return;
    // A failed judgement leaves the place as it is, so a later run can try it again.
    if (judgement) analysis_.positions[index] = judgement;
    show_progress(
        [this] { return qs(L("rv_analyzing", analysis_.judged(), analysis_.positions.size())); });
    show_analysis();
    // Forced, because the moves have not changed and schedule_evaluation would otherwise take the
    // position as already dealt with.
    if (line_.on_start_line() && line_.index() == index && judgement) schedule_evaluation(true);
    if (!last) return;
    analysing_ = false;
    // The end of the run does not mean success: if any place stayed empty, the missing engine is
    // reported and on_analysed is not called.
    if (analysis_.complete()) {
        show_progress([] { return qs(L("rv_analysis_done")); });
        if (source_.on_analysed) source_.on_analysed(line_.start_moves(), analysis_);
    } else {
        show_progress([] { return qs(L("rv_no_engine")); });
    }
    refresh_buttons();
}

void ReviewScreen::show_analysis() {
    graph->set_analysis(analysis_);
    mistakes_.clear();
    for (int player : {BLACK, WHITE}) {
        // Up to five for each player, Black's first, so the list has ten entries at most below its
        // heading.
        for (const Mistake& m : biggest_mistakes(analysis_, line_.start_moves(), player, 5)) {
            mistakes_.push_back(m);
        }
    }
    mistakes_list->clear();
    auto* heading = new QListWidgetItem(qs(L("rv_mistakes")), mistakes_list);
    heading->setFlags(Qt::NoItemFlags);
    QFont bold = mistakes_list->font();
    bold.setBold(true);
    heading->setFont(bold);
    for (const Mistake& m : mistakes_) {
        auto* item = new QListWidgetItem(qs(mistake_text(m)), mistakes_list);
        // The move count is stored with the entry, and a click on it goes there.
        item->setData(Qt::UserRole, static_cast<qulonglong>(m.move));
    }
    const bool any = analysis_.judged() > 0;
    // Shown as soon as an analysis runs, even before its first judgement, and hidden while there
    // is nothing to show.
    graph->setVisible(any || analysing_);
    mistakes_list->setVisible(any || analysing_);
}

std::string ReviewScreen::mistake_text(const Mistake& mistake) const {
    const std::string colour = L(mistake.player == BLACK ? "color_black" : "color_white");
    // The loss is given in points or in percent, whichever the mistake was measured in; a loss of
    // 3.26 reads as 3.3.
    return L(mistake.in_points ? "rv_mistake_points" : "rv_mistake_percent", mistake.move, colour,
             one_decimal(mistake.loss));
}

bool ReviewScreen::save_record(const std::filesystem::path& path) {
    // The game information is copied, and the analysis it came with is replaced by the present
    // one, or left out if nothing is judged. The moves written are the recorded ones, not those
    // tried in this window.
    SgfGameInfo info = source_.game;
    info.analysis.reset();
    if (analysis_.judged() > 0) info.analysis = analysis_;
    const SgfSaveResult saved = save_sgf(path, line_.start_moves(), info);
    if (!saved) {
        log()->warn("review record not saved: {}", saved.error);
        show_progress([] { return qs(L("rv_save_failed")); });
        return false;
    }
    // A long name is shortened in its middle so that the line still ends in ".sgf"; the whole
    // path is the tooltip.
    show_progress([this, name = path.filename().string()] {
        const QString full = qs(L("rv_saved", name));
        // A label that has no width yet cannot be fitted, so the full text is used then.
        const int room = progress_label->width();
        return room > 1 ? progress_label->fontMetrics().elidedText(full, Qt::ElideMiddle, room)
                        : full;
    });
    progress_label->setToolTip(QString::fromStdString(path.string()));
    return true;
}

// ---- Closing ----------------------------------------------------------------------------------

void ReviewScreen::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        // Set first, so that whatever runs during or after closing finds the window closed and
        // returns early. It also keeps this block from running twice.
        closed_ = true;
        analysis_stop_->store(true);
        pending_evaluation_.cancel();
        if (source_.settings) {
            try {
                save_window(*source_.settings, this);
            } catch (const std::exception& e) {
                log()->warn("review window geometry not saved: {}", e.what());
            }
        }
        // Stopping waits for an engine that is still starting: never on this thread.
        if (auto advisor = source_.advisor) {
            if (!run_in_background([advisor] { advisor->stop(); })) advisor->stop();
        }
        // The window still exists at this point, as its deletion follows the close event; the
        // receiver can compare the pointer but must not keep it.
        if (source_.on_closed) source_.on_closed(this);
    }
    event->accept();
}

}  // namespace jorvo
