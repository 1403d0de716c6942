/*
 * Keeps one board point and a visibility flag, and reports each real change through a signal. Key
 * presses and edge jumps all end in set_point, which clamps the target and compares it with the
 * current point before it stores and emits. The two free functions size the drawn ring from the
 * cell size.
 */
#include "ui/board/board_cursor.h"

#include <QKeyEvent>
#include <algorithm>

#include "core/constants.h"

namespace jorvo {

namespace {

// With 19 lines, -1 becomes 0 and 19 becomes 18.
int clamp_to_board(int value) {
    return std::clamp(value, 0, BOARD_SIZE - 1);
}

}  // namespace

BoardCursor::BoardCursor(QObject* parent) : QObject(parent) {}

void BoardCursor::set_point(Point point) {
    const Point clamped{clamp_to_board(point.x), clamp_to_board(point.y)};
    // Compared after clamping, so an arrow pressed at the edge emits nothing, although handle_key
    // still reports the key as handled.
    if (clamped == point_) return;
    point_ = clamped;
    emit moved(point_);
}

void BoardCursor::move_by(int dx, int dy) {
    set_point({point_.x + dx, point_.y + dy});
}

void BoardCursor::move_to_edge(Edge edge) {
    switch (edge) {
        case Edge::Left:
            set_point({0, point_.y});
            break;
        case Edge::Right:
            set_point({BOARD_SIZE - 1, point_.y});
            break;
        case Edge::Top:
            set_point({point_.x, 0});
            break;
        case Edge::Bottom:
            set_point({point_.x, BOARD_SIZE - 1});
            break;
    }
}

bool BoardCursor::handle_key(const QKeyEvent& event) {
    // Shift is allowed: it is what a keypad's arrows send with Num Lock on in some layouts.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    switch (event.key()) {
        case Qt::Key_Left:
            move_by(-1, 0);
            return true;
        case Qt::Key_Right:
            move_by(1, 0);
            return true;
        case Qt::Key_Up:
            move_by(0, -1);
            return true;
        case Qt::Key_Down:
            move_by(0, 1);
            return true;
        case Qt::Key_Home:
            move_to_edge(Edge::Left);
            return true;
        case Qt::Key_End:
            move_to_edge(Edge::Right);
            return true;
        case Qt::Key_PageUp:
            move_to_edge(Edge::Top);
            return true;
        case Qt::Key_PageDown:
            move_to_edge(Edge::Bottom);
            return true;
        default:
            return false;
    }
}

// The minimum takes over below about 9 pixels a cell; at 36 the result is 16.56.
double cursor_ring_half(int cell) {
    return std::max(4.0, cell * 0.46);
}

// Cells up to 22 pixels get the minimum of 2; at 36 the line is 3.24 wide.
double cursor_ring_width(int cell) {
    return std::max(2.0, cell * 0.09);
}

void BoardCursor::set_shown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    emit shown_changed(shown_);
}

}  // namespace jorvo
