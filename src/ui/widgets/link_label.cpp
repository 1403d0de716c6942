/*
 * Builds a label that behaves like a link: mouse release, key press and invoke() all end in the
 * one stored command, and an empty command is skipped. Painting adds a dotted ring while the label
 * has the focus.
 */
#include "ui/widgets/link_label.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/ui_fonts.h"

namespace jorvo {

LinkLabel::LinkLabel(const QString& text, const QColor& colour, int point_size, QWidget* parent)
    : QLabel(text, parent) {
    QFont font = ui_font("Yu Gothic UI", point_size);
    font.setUnderline(true);
    setFont(font);
    setStyleSheet(QString("color: %1; background: transparent;").arg(colour.name()));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setProperty("jorvo_handles_return", true);
}

void LinkLabel::invoke() {
    // The enabled test is needed here because a direct call bypasses Qt, which keeps mouse and key
    // events from disabled widgets.
    if (isEnabled() && command_) command_();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Dragging off the label before releasing cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        command_) {
        command_();
    }
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Ignoring auto-repeat makes a held key run the command once.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !event->isAutoRepeat()) {
        event->accept();
        if (command_) command_();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    // Drawn over the label's own area, so that the focus never changes its size.
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    // A one-pixel outline extends one pixel past the rectangle's size, hence the reduction.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace jorvo
