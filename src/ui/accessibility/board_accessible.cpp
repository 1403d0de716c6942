#include "ui/accessibility/board_accessible.h"

#include <QWindow>

#include "base/lang.h"
#include "core/gtp_vertex.h"
#include "ui/accessibility/board_speech.h"
#include "ui/board/go_board.h"

namespace jorvo {

namespace {

constexpr int kPoints = BOARD_SIZE * BOARD_SIZE;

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

    bool isValid() const override { return table_->board() != nullptr; }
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
        GoBoard* board = table_->board();
        if (!board || t != QAccessible::Name) return {};
        return point_description(board->game, point_, board->_last_move_pos);
    }

    QRect rect() const override {
        GoBoard* board = table_->board();
        if (!board || !board->canvas) return {};
        const BoardGeometry& g = board->geometry;
        const int half = std::max(1, g.cell_size / 2);
        const QPoint centre(g.px(point_.x), g.py(point_.y));
        const QPoint global = board->canvas->mapToGlobal(centre);
        return {global.x() - half, global.y() - half, 2 * half, 2 * half};
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        GoBoard* board = table_->board();
        if (!board) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.readOnly = true;
        const bool at_cursor = board->cursor && board->cursor->point() == point_;
        s.selected = at_cursor;
        s.focused = at_cursor && board->canvas && board->canvas->hasFocus();
        return s;
    }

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
        GoBoard* board = table_->board();
        if (!board || action != pressAction()) return;
        if (board->cursor) board->cursor->set_point(point_);
        board->play_point(point_.x, point_.y);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    BoardAccessible* table_;
    Point point_;
};

BoardAccessible::BoardAccessible(BoardCanvas* canvas, GoBoard* board)
    : QAccessibleWidget(canvas, QAccessible::Table), board_(board) {}

BoardAccessible::~BoardAccessible() {
    for (QAccessibleInterface*& cell : cells_) {
        if (cell) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cell));
        cell = nullptr;
    }
}

BoardCanvas* BoardAccessible::canvas() const {
    return static_cast<BoardCanvas*>(widget());
}

void* BoardAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QString BoardAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
        return QString::fromStdString(L("acc_board"));
    }
    return QAccessibleWidget::text(t);
}

QAccessibleInterface* BoardAccessible::cell(Point point) const {
    if (point.x < 0 || point.y < 0 || point.x >= BOARD_SIZE || point.y >= BOARD_SIZE) {
        return nullptr;
    }
    QAccessibleInterface*& slot = cells_[static_cast<std::size_t>(index_of(point))];
    if (!slot) {
        slot = new BoardCellAccessible(const_cast<BoardAccessible*>(this), point);
        QAccessible::registerAccessibleInterface(slot);
    }
    return slot;
}

void BoardAccessible::cursor_moved(Point point) {
    QAccessibleInterface* moved_to = cell(point);
    if (!moved_to || !board_ || !board_->canvas || !board_->canvas->hasFocus()) return;
    QAccessibleEvent focus(moved_to, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

int BoardAccessible::widget_children() const {
    return QAccessibleWidget::childCount();
}

int BoardAccessible::childCount() const {
    return widget_children() + kPoints;
}

QAccessibleInterface* BoardAccessible::child(int index) const {
    const int widgets = widget_children();
    if (index < widgets) return QAccessibleWidget::child(index);
    const int i = index - widgets;
    if (i < 0 || i >= kPoints) return nullptr;
    return cell({i % BOARD_SIZE, i / BOARD_SIZE});
}

int BoardAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (const auto* c = dynamic_cast<const BoardCellAccessible*>(child)) {
        return widget_children() + index_of(c->point());
    }
    return QAccessibleWidget::indexOfChild(child);
}

QAccessibleInterface* BoardAccessible::focusChild() const {
    if (board_ && board_->cursor && widget()->hasFocus()) return cell(board_->cursor->point());
    return QAccessibleWidget::focusChild();
}

QAccessibleInterface* BoardAccessible::childAt(int x, int y) const {
    if (QAccessibleInterface* w = QAccessibleWidget::childAt(x, y)) return w;
    if (!board_) return nullptr;
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    if (auto p = board_->geometry.point_at(local.x(), local.y())) return cell(*p);
    return nullptr;
}

QAccessibleInterface* BoardAccessible::cellAt(int row, int column) const {
    return cell({column, row});
}

QList<QAccessibleInterface*> BoardAccessible::selectedCells() const {
    if (!board_ || !board_->cursor) return {};
    return {cell(board_->cursor->point())};
}

QString BoardAccessible::columnDescription(int column) const {
    return QString::fromStdString(coords_to_gtp_vertex(column, BOARD_SIZE - 1)).left(1);
}

QString BoardAccessible::rowDescription(int row) const {
    return QString::number(BOARD_SIZE - row);
}

int BoardAccessible::columnCount() const {
    return BOARD_SIZE;
}

int BoardAccessible::rowCount() const {
    return BOARD_SIZE;
}

}  // namespace jorvo
