/*
 * Lets the standard list paint itself first and then draws a filled triangle over it, 10 pixels
 * wide and 6 high, centred in the style's arrow area. A disabled list gets a grey one.
 */
#include "ui/dialogs/groove_combo.h"

#include <QPainter>
#include <QPolygonF>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace jorvo {

void GrooveCombo::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect area =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    const QPointF c = QRectF(area).center();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(isEnabled() ? "#1976d2" : "#999999"));
    painter.drawPolygon(QPolygonF{QPointF(c.x() - 5, c.y() - 3), QPointF(c.x() + 5, c.y() - 3),
                                  QPointF(c.x(), c.y() + 3)});
}

}  // namespace jorvo
