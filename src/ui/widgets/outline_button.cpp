/*
 * Paints a button from its options and runs its command on a left release inside it, on a key
 * press or through invoke(). The pointer handlers only swap fill_, the colour now drawn, while
 * options_.fill keeps the resting colour to return to. Each change asks for a repaint, and
 * paintEvent draws everything afresh.
 */
#include "ui/widgets/outline_button.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/ui_fonts.h"
#include "ui/widgets/glossy_render.h"

namespace jorvo {

// The options are moved into options_ first; fill_ and font_ read from that member, so it must
// stay declared before them.
OutlineButton::OutlineButton(QWidget* parent, Options options)
    : QWidget(parent),
      options_(std::move(options)),
      fill_(options_.fill),
      font_(options_.font ? *options_.font : ui_font("Yu Gothic UI", 11)) {
    setFixedSize(options_.width, options_.height);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setProperty("jorvo_handles_return", true);
}

void OutlineButton::set_text(const QString& text) {
    options_.text = text;
    update();
}

void OutlineButton::set_fill(const QColor& colour) {
    fill_ = colour;
    update();
}

void OutlineButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(rect(), options_.parent_background);
    // The outline lies one pixel inside the widget, so the 2-pixel focus pen, reaching one pixel
    // to either side, is not cut off.
    const auto path = smooth_polygon_path(
        rounded_box_points(1, 1, options_.width - 1, options_.height - 1, options_.corner_radius));
    p.setPen(QPen(options_.border, hasFocus() ? 2.0 : 1.0));
    p.setBrush(fill_);
    p.drawPath(path);
    p.setFont(font_);
    p.setPen(options_.text_colour);
    p.drawText(rect(), Qt::AlignCenter, options_.text);
}

void OutlineButton::invoke() {
    // Checked here because a direct call does not pass through Qt's event filtering for disabled
    // widgets.
    if (isEnabled() && options_.command) options_.command();
}

void OutlineButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    set_fill(kHoverFill);
}

void OutlineButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    set_fill(options_.fill);
}

void OutlineButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    set_fill(kPressedFill);
}

void OutlineButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    set_fill(options_.fill);
    const QPointF at = event->position();
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position decides. The far edges are excluded: at width 150, x = 149.5 is inside and 150
    // is not.
    const bool inside = at.x() >= 0 && at.y() >= 0 && at.x() < width() && at.y() < height();
    if (inside && options_.command) options_.command();
}

void OutlineButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // A held key repeats its press event; only the first one runs the command.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !event->isAutoRepeat()) {
        event->accept();
        if (options_.command) options_.command();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OutlineButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The outline's width depends on the focus, so both focus handlers must request a repaint.
    update();
}

void OutlineButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace jorvo
