/*
 * Presents a board view to assistive technologies as a table widget with one lightweight cell per
 * point. The table holds a BoardReading, a set of callbacks, and its cells ask those callbacks for
 * names, squares and play, so neither depends on the kind of view behind them. Cells are made on
 * demand, cached by point and deleted by the table. Cursor signals enter through make_board_table
 * and leave as focus events on the cell reached.
 */
#include "ui/accessibility/board_accessible.h"

#include <QWindow>

#include "base/lang.h"
#include "core/gtp_vertex.h"
#include "ui/accessibility/board_speech.h"
#include "ui/board/go_board.h"

namespace jorvo {

namespace {

constexpr int kPoints = BOARD_SIZE * BOARD_SIZE;

// Row by row from the top left: with 19 columns, x 3 and y 15 give 15 * 19 + 3 = 288.
// BoardAccessible::child undoes this with % and /, so the two must change together.
int index_of(Point p) {
    return p.y * BOARD_SIZE + p.x;
}

}  // namespace

// One point of the board. Not a widget of its own: it lives as long as its board's interface.
class BoardCellAccessible : public QAccessibleInterface,
                            public QAccessibleTableCellInterface,
                            public QAccessibleActionInterface {
  public:
    BoardCellAccessible(BoardAccessible* table, Point point) : table_(table), point_(point) {}

    Point point() const { return point_; }

    bool isValid() const override { return table_->isValid(); }
    // A cell has no QObject behind it, so Qt can't find or drop it through one; the table
    // registers and deletes it by hand.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return table_->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return table_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        // Only the name is answered. A reading without a describe callback gives an unnamed cell
        // rather than a call on an empty function.
        if (!isValid() || t != QAccessible::Name || !table_->reading().describe) return {};
        return table_->reading().describe(point_);
    }

    QRect rect() const override {
        if (!isValid() || !table_->reading().square) return {};
        const QRect local = table_->reading().square(point_);
        // The reading works in the view's own pixels while Qt expects screen coordinates, so the
        // corner is mapped and the size kept.
        return {table_->view()->mapToGlobal(local.topLeft()), local.size()};
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.readOnly = true;
        const BoardCursor* cursor = table_->reading().cursor;
        const bool at_cursor = cursor && cursor->point() == point_;
        // Selection follows the cursor even when the board lacks the keyboard focus; the focused
        // state needs both.
        s.selected = at_cursor;
        s.focused = at_cursor && table_->view()->hasFocus();
        return s;
    }

    // The casts matter: with several base classes each interface sits at its own address inside
    // the object, and a void pointer carries no type to correct it later.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return point_.x; }
    int rowIndex() const override { return point_.y; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return table_; }

    // QAccessibleActionInterface: "press" plays a stone here, with every check of a click.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (!isValid() || action != pressAction()) return;
        const BoardReading& reading = table_->reading();
        // The cursor goes to the point before the stone is played, so selection and focus are
        // already on this cell when the play callback runs.
        if (reading.cursor) reading.cursor->set_point(point_);
        if (reading.play) reading.play(point_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    BoardAccessible* table_;
    Point point_;
};

// The callbacks hold a guarded pointer, because an accessibility client may keep the reading in
// use while the board goes away. After that they answer an empty name, an empty square or no
// point, and playing does nothing.
BoardReading reading_of(GoBoard* board) {
    QPointer<GoBoard> guard(board);
    BoardReading reading;
    reading.cursor = board->cursor;
    reading.describe = [guard](Point p) {
        return guard ? point_description(guard->game, p, guard->_last_move_pos) : QString();
    };
    reading.square = [guard](Point p) {
        if (!guard) return QRect();
        const BoardGeometry& g = guard->geometry;
        // Half a cell on each side of the point's centre: a cell size of 31 gives 15, hence a 30
        // by 30 square. The lower bound of 1 keeps the square from being empty on a tiny board.
        const int half = std::max(1, g.cell_size / 2);
        return QRect(g.px(p.x) - half, g.py(p.y) - half, 2 * half, 2 * half);
    };
    reading.point_at = [guard](QPoint local) -> std::optional<Point> {
        if (!guard) return std::nullopt;
        return guard->geometry.point_at(local.x(), local.y());
    };
    reading.play = [guard](Point p) {
        if (guard) guard->play_point(p.x, p.y);
    };
    return reading;
}

BoardAccessible::BoardAccessible(QWidget* view, BoardReading reading)
    : QAccessibleWidget(view, QAccessible::Table), reading_(std::move(reading)) {}

// The cells were registered with Qt, so they are deleted through their ids, which also takes them
// out of Qt's cache. A plain delete would leave an entry there pointing at freed memory.
BoardAccessible::~BoardAccessible() {
    for (QAccessibleInterface*& cell : cells_) {
        if (cell) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cell));
        cell = nullptr;
    }
}

void* BoardAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QString BoardAccessible::text(QAccessible::Text t) const {
    // The translated default applies only while the widget has no accessible name of its own.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
        return QString::fromStdString(L("acc_board"));
    }
    return QAccessibleWidget::text(t);
}

QAccessibleInterface* BoardAccessible::cell(Point point) const {
    // Checked before the index is computed, since a bad column could otherwise land on a valid
    // slot: x 19 and y 0 would give 19, the first point of the second row.
    if (point.x < 0 || point.y < 0 || point.x >= BOARD_SIZE || point.y >= BOARD_SIZE) {
        return nullptr;
    }
    // A reference into the mutable cache, so the assignment below fills the slot even in this
    // const method. Later calls for the same point return the same object, which keeps its
    // identity steady for the client.
    QAccessibleInterface*& slot = cells_[static_cast<std::size_t>(index_of(point))];
    if (!slot) {
        slot = new BoardCellAccessible(const_cast<BoardAccessible*>(this), point);
        QAccessible::registerAccessibleInterface(slot);
    }
    return slot;
}

void BoardAccessible::cursor_moved(Point point) {
    // The cell is made even when no event follows; the event itself is sent only while the view
    // has the focus, so a cursor moved from elsewhere does not pull the screen reader to the
    // board.
    QAccessibleInterface* moved_to = cell(point);
    if (!moved_to || !widget()->hasFocus()) return;
    QAccessibleEvent focus(moved_to, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

int BoardAccessible::widget_children() const {
    // The base class is named outright: a plain childCount() would reach the override below, which
    // calls this method again, without end.
    return QAccessibleWidget::childCount();
}

int BoardAccessible::childCount() const {
    return widget_children() + kPoints;
}

// Real child widgets take the first indexes and the points follow. With two widgets, index 2 is
// the top left point, and index 22 leaves 20, which is x 1 and y 1.
QAccessibleInterface* BoardAccessible::child(int index) const {
    const int widgets = widget_children();
    if (index < widgets) return QAccessibleWidget::child(index);
    const int i = index - widgets;
    if (i < 0 || i >= kPoints) return nullptr;
    return cell({i % BOARD_SIZE, i / BOARD_SIZE});
}

int BoardAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // The inverse of child(): a cell's index moves with the number of child widgets, so it is
    // computed at each call and not stored.
    if (const auto* c = dynamic_cast<const BoardCellAccessible*>(child)) {
        return widget_children() + index_of(c->point());
    }
    return QAccessibleWidget::indexOfChild(child);
}

QAccessibleInterface* BoardAccessible::focusChild() const {
    // With the focus on the board, the focused child is the cell at the cursor, matching the
    // focused state that the cell reports.
    if (reading_.cursor && widget()->hasFocus()) return cell(reading_.cursor->point());
    return QAccessibleWidget::focusChild();
}

QAccessibleInterface* BoardAccessible::childAt(int x, int y) const {
    // Widgets lying over the board are asked first, as they cover the points beneath. Only then is
    // the screen position turned into view pixels and matched to a point.
    if (QAccessibleInterface* w = QAccessibleWidget::childAt(x, y)) return w;
    if (!reading_.point_at) return nullptr;
    if (auto p = reading_.point_at(widget()->mapFromGlobal(QPoint(x, y)))) return cell(*p);
    return nullptr;
}

QAccessibleInterface* BoardAccessible::cellAt(int row, int column) const {
    // Qt passes the row first, while a Point starts with x, the column.
    return cell({column, row});
}

QList<QAccessibleInterface*> BoardAccessible::selectedCells() const {
    if (!reading_.cursor) return {};
    return {cell(reading_.cursor->point())};
}

QString BoardAccessible::columnDescription(int column) const {
    // The row passed here is arbitrary, as only the first character, the column letter, is kept.
    return QString::fromStdString(coords_to_gtp_vertex(column, BOARD_SIZE - 1)).left(1);
}

QString BoardAccessible::rowDescription(int row) const {
    // Rows are stored from the top but named from the bottom: on a board of 19, row 0 is "19" and
    // row 18 is "1".
    return QString::number(BOARD_SIZE - row);
}

QAccessibleInterface* make_board_table(QWidget* view, BoardReading reading) {
    auto table_of = [view] {
        // The table is looked up each time a signal arrives instead of being captured, because Qt
        // may delete the interface before the view. The view is the connection's context, so the
        // connections end with it.
        return dynamic_cast<BoardAccessible*>(QAccessible::queryAccessibleInterface(view));
    };
    if (BoardCursor* cursor = reading.cursor) {
        QObject::connect(cursor, &BoardCursor::moved, view, [table_of](Point point) {
            if (BoardAccessible* table = table_of()) table->cursor_moved(point);
        });
        QObject::connect(cursor, &BoardCursor::shown_changed, view, [table_of, cursor] {
            BoardAccessible* table = table_of();
            // The signal also comes when the cursor is hidden, and then there is nothing to
            // announce.
            if (table && cursor->shown()) table->cursor_moved(cursor->point());
        });
    }
    // The reading is moved away here, so the cursor has to be taken from it and connected before
    // this line.
    return new BoardAccessible(view, std::move(reading));
}

int BoardAccessible::columnCount() const {
    return BOARD_SIZE;
}

int BoardAccessible::rowCount() const {
    return BOARD_SIZE;
}

}  // namespace jorvo
