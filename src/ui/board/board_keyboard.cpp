// GoBoard: play by keys. The keyboard cursor on the canvas, Enter or Space playing at it (the
// same path as a click), and a key for each toolbar command and navigation button, each
// pressing its button so that a key can do exactly what the button can, no more.
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>

#include "base/lang.h"
#include "ui/accessibility/board_narration.h"
#include "ui/board/board_keys.h"
#include "ui/board/go_board.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Presses a button as a click would, when it can be pressed at all.
void press(QPushButton* button) {
    if (button && button->isEnabled() && button->isVisibleTo(button->window())) button->click();
}

bool is_play_key(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

// Focus that came from the keyboard shows the cursor; a click on the board does not, so that
// playing with the mouse looks as it always did.
bool keyboard_reason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

}  // namespace

void GoBoard::build_keys() {
    cursor = new BoardCursor(this);
    canvas->setFocusPolicy(Qt::StrongFocus);
    // Return plays here; the main window's Return handling must leave it alone.
    canvas->setProperty("jorvo_handles_return", true);
    canvas->on_key = [this](QKeyEvent* event) { return handle_board_key(*event); };
    canvas->on_focus_changed = [this](bool focused, Qt::FocusReason reason) {
        if (!focused) {
            cursor->set_shown(false);
        } else if (keyboard_reason(reason)) {
            cursor->set_shown(true);
        }
    };
    connect(cursor, &BoardCursor::moved, this, [this] { _draw_cursor(); });
    connect(cursor, &BoardCursor::shown_changed, this, [this] { _draw_cursor(); });

    const std::pair<BoardCommand, std::function<void()>> commands[] = {
        {BoardCommand::Pass, [this] { press(btn_pass); }},
        {BoardCommand::Resign, [this] { press(btn_resign); }},
        {BoardCommand::Score, [this] { press(btn_score); }},
        {BoardCommand::First, [this] { press_nav(0); }},
        {BoardCommand::Back20, [this] { press_nav(1); }},
        {BoardCommand::Back, [this] { press_nav(2); }},
        {BoardCommand::Auto, [this] { press_nav(3); }},
        {BoardCommand::Forward, [this] { press_nav(4); }},
        {BoardCommand::Forward20, [this] { press_nav(5); }},
        {BoardCommand::Last, [this] { press_nav(6); }},
        {BoardCommand::SayPoint, [this] { say_point_at_cursor(*this); }},
        {BoardCommand::SayPosition, [this] { say_position(*this); }},
    };
    for (const auto& [command, action] : commands) {
        auto* shortcut = new QShortcut(board_key(command), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, action);
    }
    apply_key_tooltips();
}

void GoBoard::press_nav(std::size_t index) {
    if (!_reviewing || index >= _nav_buttons.size()) return;
    press(_nav_buttons[index]);
}

void GoBoard::apply_key_tooltips() {
    canvas->setToolTip(qs(L("keys_board_tooltip")));
    if (btn_pass) btn_pass->setToolTip(tooltip_with_key(qs(L("btn_pass")), BoardCommand::Pass));
    if (btn_resign) {
        btn_resign->setToolTip(tooltip_with_key(qs(L("btn_resign")), BoardCommand::Resign));
    }
    if (btn_score) {
        btn_score->setToolTip(tooltip_with_key(qs(L("btn_score")), BoardCommand::Score));
    }
    const BoardCommand nav[] = {BoardCommand::First, BoardCommand::Back20,  BoardCommand::Back,
                                BoardCommand::Auto,  BoardCommand::Forward, BoardCommand::Forward20,
                                BoardCommand::Last};
    const char* names[] = {"keys_first",   "keys_back20",    "keys_back", "keys_auto",
                           "keys_forward", "keys_forward20", "keys_last"};
    for (std::size_t i = 0; i < _nav_buttons.size() && i < std::size(nav); ++i) {
        _nav_buttons[i]->setToolTip(tooltip_with_key(qs(L(names[i])), nav[i]));
    }
}

bool GoBoard::handle_board_key(const QKeyEvent& event) {
    // The message box drawn over the board answers to the keys of an OK button.
    if (_overlay_visible) {
        if (is_play_key(event.key()) || event.key() == Qt::Key_Escape) {
            _hide_overlay();
            return true;
        }
        return false;
    }
    if (resign_confirm_visible_ && event.key() == Qt::Key_Escape) {
        _hide_resign_confirm();
        return true;
    }
    if (cursor->handle_key(event)) {
        cursor->set_shown(true);
        return true;
    }
    if (is_play_key(event.key()) && !(event.modifiers() & Qt::ControlModifier)) {
        // The first press only shows where the cursor is: a stone never goes where the user
        // could not see it would.
        if (!cursor->shown()) {
            cursor->set_shown(true);
            return true;
        }
        const Point p = cursor->point();
        play_point(p.x, p.y);
        return true;
    }
    return false;
}

void GoBoard::_draw_cursor() {
    canvas->remove_tag(CURSOR_TAG);
    if (!cursor || !cursor->shown()) return;
    const Point p = cursor->point();
    const int cx = geometry.px(p.x);
    const int cy = geometry.py(p.y);
    const double half = cursor_ring_half(geometry.cell_size);
    const QRectF ring(cx - half, cy - half, 2 * half, 2 * half);
    ShapeStyle outer;
    outer.outline = QColor(CURSOR_RING_COLOUR);
    outer.outline_width = cursor_ring_width(geometry.cell_size);
    canvas->create_rectangle(ring, outer, {CURSOR_TAG});
    ShapeStyle inner;
    inner.outline = QColor(Qt::white);
    inner.outline_width = 1;
    const double in = outer.outline_width / 2 + 1;
    canvas->create_rectangle(ring.adjusted(in, in, -in, -in), inner, {CURSOR_TAG});
    raise_overlays();
}

}  // namespace jorvo
