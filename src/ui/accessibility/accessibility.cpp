/*
 * Connects Qt's accessibility lookup to the drawn widgets: Qt hands the factory an object, and the
 * first maker that answers wins, in the order drawn widgets, board, panels. A null answer leaves
 * the object to Qt's other factories.
 */
#include "ui/accessibility/accessibility.h"

#include <QAccessible>

#include "ui/accessibility/board_accessible.h"
#include "ui/accessibility/drawn_widget_accessibles.h"
#include "ui/accessibility/panel_accessibles.h"
#include "ui/board/go_board.h"

namespace jorvo {

namespace {

QAccessibleInterface* make_board_accessible(QObject* object) {
    auto* canvas = qobject_cast<BoardCanvas*>(object);
    if (!canvas) return nullptr;
    // The readings come from the parent board, so a canvas under another parent gets no table.
    auto* board = qobject_cast<GoBoard*>(canvas->parent());
    if (!board) return nullptr;
    return make_board_table(canvas, reading_of(board));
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
