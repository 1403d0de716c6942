#pragma once
// The game board as a screen reader meets it: a table of 19 rows and 19 columns whose cells are
// the points, each named by its coordinates and what lies on it ("D4 black"). The keyboard
// cursor's point is the selected cell and, while the board has the keyboard focus, the focused
// one, so a screen reader says every point the cursor reaches. A cell's "press" plays there, as
// a click would. The widgets the board shows over itself (the resignation question, the result
// button) stay its children before the cells.

#include <QAccessibleWidget>
#include <QPointer>
#include <QRect>
#include <array>
#include <functional>
#include <optional>

#include "core/move.h"
#include "ui/board/board_cursor.h"

namespace jorvo {

class GoBoard;
class BoardCellAccessible;

// What the table reads of a board view: the game screen's canvas or the review window's board.
struct BoardReading {
    QPointer<BoardCursor> cursor;
    // A point's name and what lies on it.
    std::function<QString(Point)> describe;
    // A point's square in the view's own pixels, and the point under a pixel.
    std::function<QRect(Point)> square;
    std::function<std::optional<Point>(QPoint)> point_at;
    // A stone played there, as a click on the point plays it.
    std::function<void(Point)> play;
};

// How the game screen's canvas is read.
BoardReading reading_of(GoBoard* board);

class BoardAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    BoardAccessible(QWidget* view, BoardReading reading);
    ~BoardAccessible() override;

    const BoardReading& reading() const { return reading_; }
    QWidget* view() const { return widget(); }
    // The cell of a point (made on first use, kept as long as the board).
    QAccessibleInterface* cell(Point point) const;
    // Tells the assistive technology that the cursor moved to `point`.
    void cursor_moved(Point point);

    // QAccessibleInterface
    void* interface_cast(QAccessible::InterfaceType t) override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override { return 1; }
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

  private:
    int widget_children() const;

    BoardReading reading_;
    mutable std::array<QAccessibleInterface*, 361> cells_{};
};

// The table of a board view, told of every move of its cursor.
QAccessibleInterface* make_board_table(QWidget* view, BoardReading reading);

}  // namespace jorvo
