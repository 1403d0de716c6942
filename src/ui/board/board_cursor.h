#pragma once
// The keyboard cursor of a board: the one point the arrow keys move and Enter or Space plays at.
// The board views draw it, and whoever describes the board to a screen reader reads it; both
// follow it through `moved`. It starts on the centre point and never leaves the board.

#include <QObject>

#include "core/move.h"

class QKeyEvent;

namespace jorvo {

class BoardCursor : public QObject {
    Q_OBJECT

  public:
    enum class Edge { Left, Right, Top, Bottom };

    explicit BoardCursor(QObject* parent = nullptr);

    Point point() const { return point_; }
    // Clamped to the board; `moved` only when the point changes.
    void set_point(Point point);
    // One step per unit, stopping at the board's edges.
    void move_by(int dx, int dy);
    void move_to_edge(Edge edge);
    // The arrow keys step, Home and End go to the row's left and right ends, Page Up and Page
    // Down to the column's top and bottom. True when `event` was one of them (without Ctrl or
    // Alt, which belong to other commands).
    bool handle_key(const QKeyEvent& event);

    // Whether the cursor is drawn: while its board has the keyboard focus.
    bool shown() const { return shown_; }
    void set_shown(bool shown);

  signals:
    void moved(jorvo::Point point);
    void shown_changed(bool shown);

  private:
    Point point_{9, 9};
    bool shown_ = false;
};

// How the cursor looks on every board: a square ring just inside the point's cell, in a deep
// blue with a thin white line inside it, so that it shows on black and white stones and on the
// wood alike, frames a stone rather than covering it, and is never taken for the small filled
// last-move square.
inline constexpr const char* CURSOR_RING_COLOUR = "#0b57d0";
// Half the ring's side and its line width for a board of `cell` pixels between lines.
double cursor_ring_half(int cell);
double cursor_ring_width(int cell);

}  // namespace jorvo
