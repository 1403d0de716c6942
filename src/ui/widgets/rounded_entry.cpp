/*
 * Draws a rounded box and places a frameless line edit inside it, so typing and selection are the
 * line edit's work while the box and its outline are painted here. An event filter on the line
 * edit follows its focus: a change sets focused_ and asks for a repaint, during which
 * outline_colour() picks the pen.
 */
#include "ui/widgets/rounded_entry.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

#include "ui/ui_fonts.h"
#include "ui/widgets/glossy_render.h"

namespace jorvo {

RoundedEntry::RoundedEntry(QWidget* parent, Options options)
    : QWidget(parent), options_(std::move(options)) {
    setFixedSize(options_.width, options_.height);
    setFocusPolicy(Qt::NoFocus);

    entry_ = new QLineEdit(this);
    entry_->setFrame(false);
    entry_->setFont(options_.font ? *options_.font : ui_font("Yu Gothic UI", 11));
    QString style = QString("QLineEdit { border: none; background: %1; color: #333333; }")
                        .arg(options_.fill.name());
    if (options_.mask) {
        entry_->setEchoMode(QLineEdit::Password);
        style += QString(" QLineEdit { lineedit-password-character: %1; }")
                     .arg(static_cast<int>(options_.mask->unicode()));
    }
    entry_->setStyleSheet(style);
    const int r = options_.corner_radius;
    // The 12 is a gap of 6 pixels inside the corner radius on either side: width 300 with radius 6
    // leaves 300 - 12 - 12 = 276, starting at x = 12. A very narrow box still gets a width of 1.
    const int inner_width = std::max(1, options_.width - 2 * r - 12);
    const int inner_height = std::min(options_.height - 4, entry_->sizeHint().height());
    entry_->setGeometry(r + 6, (options_.height - inner_height) / 2, inner_width, inner_height);
    entry_->installEventFilter(this);
    setFocusProxy(entry_);
}

QString RoundedEntry::get() const {
    return entry_->text();
}

void RoundedEntry::set(const QString& value) {
    entry_->setText(value);
}

void RoundedEntry::focus_set() {
    entry_->setFocus(Qt::OtherFocusReason);
}

void RoundedEntry::on_return(std::function<void()> handler) {
    entry_->setProperty("jorvo_handles_return", true);
    // Another call adds a connection, so earlier handlers keep running; on_focus_out() replaces
    // its single handler instead.
    connect(entry_, &QLineEdit::returnPressed, this, [handler = std::move(handler)] {
        if (handler) handler();
    });
}

void RoundedEntry::on_focus_out(std::function<void()> handler) {
    focus_out_handler_ = std::move(handler);
}

const QColor& RoundedEntry::outline_colour() const {
    if (focused_ && options_.focus_border) return *options_.focus_border;
    return options_.border;
}

bool RoundedEntry::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry_) {
        if (event->type() == QEvent::FocusIn) {
            focused_ = true;
            update();
        } else if (event->type() == QEvent::FocusOut) {
            focused_ = false;
            update();
            // Runs after focused_ is cleared, so a handler that reads outline_colour() gets the
            // unfocused one.
            if (focus_out_handler_) focus_out_handler_();
        }
    }
    // The event is only observed: the base filter returns false, so the line edit still handles
    // its own focus change.
    return QWidget::eventFilter(watched, event);
}

void RoundedEntry::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), options_.parent_background);
    const auto path = smooth_polygon_path(
        rounded_box_points(1, 1, options_.width - 1, options_.height - 1, options_.corner_radius));
    p.setPen(QPen(outline_colour(), 1.0));
    p.setBrush(options_.fill);
    p.drawPath(path);
}

}  // namespace jorvo
