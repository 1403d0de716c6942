/*
 * Shows underlined, coloured text and runs the stored command when the left button is released
 * inside the label, so dragging off before release cancels the click. Without a command, a click
 * does nothing.
 */
#include "ui/widgets/link_label.h"

#include <QMouseEvent>

#include "ui/ui_fonts.h"

namespace jorvo {

LinkLabel::LinkLabel(const QString& text, const QColor& colour, int point_size, QWidget* parent)
    : QLabel(text, parent) {
    QFont font = ui_font("Yu Gothic UI", point_size);
    font.setUnderline(true);
    setFont(font);
    setStyleSheet(QString("color: %1; background: transparent;").arg(colour.name()));
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        command_) {
        command_();
    }
}

}  // namespace jorvo
