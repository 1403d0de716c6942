#include "ui/accessibility/accessibility.h"

#include <QAccessible>

#include "ui/accessibility/board_accessible.h"
#include "ui/accessibility/drawn_widget_accessibles.h"
#include "ui/accessibility/panel_accessibles.h"
#include "ui/board/go_board.h"

namespace jorvo {

namespace {

BoardAccessible* board_interface(BoardCanvas* canvas) {
    return dynamic_cast<BoardAccessible*>(QAccessible::queryAccessibleInterface(canvas));
}

QAccessibleInterface* make_board_accessible(QObject* object) {
    auto* canvas = qobject_cast<BoardCanvas*>(object);
    if (!canvas) return nullptr;
    auto* board = qobject_cast<GoBoard*>(canvas->parent());
    if (!board) return nullptr;
    if (board->cursor) {
        QObject::connect(board->cursor, &BoardCursor::moved, canvas, [canvas](Point point) {
            if (BoardAccessible* table = board_interface(canvas)) table->cursor_moved(point);
        });
        QObject::connect(board->cursor, &BoardCursor::shown_changed, canvas, [canvas, board] {
            BoardAccessible* table = board_interface(canvas);
            if (table && board->cursor->shown()) table->cursor_moved(board->cursor->point());
        });
    }
    return new BoardAccessible(canvas, board);
}

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (QAccessibleInterface* drawn = make_drawn_widget_accessible(object)) return drawn;
    if (QAccessibleInterface* board = make_board_accessible(object)) return board;
    return make_panel_accessible(object);
}

}  // namespace

void install_accessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(factory);
}

}  // namespace jorvo
