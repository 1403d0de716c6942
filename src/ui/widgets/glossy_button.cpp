/*
 * Draws the glossy buttons and turns mouse, focus, keyboard and enabled events into a logical
 * state and an image to show. Event handlers set both through show_state, and painting fetches the
 * image from a cache that render_state fills on demand, then lets the subclass draw its label on
 * top. Clicks and keys both end in invoke. The cached images depend on size and look, so a change
 * to either has to go through rebuild_images.
 */
#include "ui/widgets/glossy_button.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/ui_fonts.h"

namespace jorvo {

namespace {

// The state's numeric value is its index in images_, so it must stay below 6, the size of that
// array.
std::size_t slot(GlossyState state) {
    return static_cast<std::size_t>(state);
}

}  // namespace

GlossyButtonBase::GlossyButtonBase(QWidget* parent, const QString& text, int width, int height,
                                   Command command)
    : QWidget(parent), text_(text), command_(std::move(command)) {
    // Sizes below 1 are raised to 1, so an image has at least one pixel to draw on.
    setFixedSize(std::max(1, width), std::max(1, height));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    // The application's central Return handling leaves widgets that run their own command alone.
    setProperty("jorvo_handles_return", true);
}

void GlossyButtonBase::set_text(const QString& text) {
    text_ = text;
    update();
}

void GlossyButtonBase::set_button_size(int width, int height) {
    setFixedSize(std::max(1, width), std::max(1, height));
    rebuild_images();
}

// The reference points into the cache and ends with the next rebuild_images, so copy the image to
// keep it longer.
const QImage& GlossyButtonBase::state_image(GlossyState state) const {
    auto& cached = images_[slot(state)];
    if (!cached) cached = render_state(state);
    return *cached;
}

void GlossyButtonBase::rebuild_images() {
    for (auto& image : images_) image.reset();
    update();
}

// The signal goes out before the command runs; a disabled button does neither, even when called
// from code.
void GlossyButtonBase::invoke() {
    if (!isEnabled()) return;
    emit clicked();
    if (command_) command_();
}

void GlossyButtonBase::show_state(State state, GlossyState image) {
    state_ = state;
    image_ = image;
    update();
}

void GlossyButtonBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The enabled flag wins over image_, so a disabled button is painted as such whatever image
    // was last set.
    const GlossyState shown = isEnabled() ? image_ : GlossyState::Disabled;
    painter.drawImage(0, 0, state_image(shown));
    paint_label(painter, shown);
    if (hasFocus() && isEnabled()) {
        // The drawn focus border of the looks is a shade of the body's own colour, too faint for
        // finding the keyboard's place: a blue ring in the margin around the body says it.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor("#0b57d0"), 2));
        painter.setBrush(Qt::NoBrush);
        const double r = body_corner_radius() + 1;
        // The 2-pixel pen reaches one pixel to each side of its line; the inset of 1 keeps the
        // whole ring inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r, r);
    }
}

void GlossyButtonBase::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Recorded even while disabled or pressed, because later focus events choose their image by
    // it.
    hovered_ = true;
    if (!isEnabled() || state_ == State::Pressed) return;
    if (state_ == State::Focused) {
        show_state(State::Focused, GlossyState::FocusedHover);
    } else {
        show_state(State::Hover, GlossyState::Hover);
    }
}

void GlossyButtonBase::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    if (!isEnabled() || state_ == State::Pressed) return;
    // A button that holds the focus while state_ says Hover also goes back to Focused here.
    if (state_ == State::Focused || hasFocus()) {
        show_state(State::Focused, GlossyState::Focused);
    } else {
        show_state(State::Normal, GlossyState::Normal);
    }
}

void GlossyButtonBase::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // setFocus may call focusInEvent at once, which leaves a button alone that is already Pressed.
    show_state(State::Pressed, GlossyState::Pressed);
    setFocus(Qt::MouseFocusReason);
}

void GlossyButtonBase::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton || state_ != State::Pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPointF at = event->position();
    // The widget keeps receiving the mouse after a press, so the release may lie outside: at 180 x
    // 44, x = 179 is inside and x = 180 is not.
    const bool inside = at.x() >= 0 && at.y() >= 0 && at.x() < width() && at.y() < height();
    // The state is settled before the command runs, so that a change the command makes, such as
    // disabling the button, is not overwritten.
    show_state(State::Focused, inside ? GlossyState::FocusedHover : GlossyState::Focused);
    if (inside) invoke();
}

void GlossyButtonBase::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (!isEnabled() || state_ == State::Pressed) return;
    show_state(State::Focused, hovered_ ? GlossyState::FocusedHover : GlossyState::Focused);
}

void GlossyButtonBase::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Pressed is not spared here: losing the focus during a press ends it, and the later release
    // finds another state and runs nothing.
    if (!isEnabled()) return;
    if (hovered_) {
        show_state(State::Hover, GlossyState::Hover);
    } else {
        show_state(State::Normal, GlossyState::Normal);
    }
}

void GlossyButtonBase::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    // Auto-repeat is passed on, so holding the key down runs the command once.
    if (!activates || !isEnabled() || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Only the image changes; state_ stays as it was, so a mouse release cannot mistake this for a
    // mouse press.
    image_ = GlossyState::Pressed;
    update();
    // A second key press within 100 ms drops the first one's job, which would otherwise cut the
    // new flash short.
    key_release_job_.cancel();
    key_release_job_ = post_to_ui(
        this,
        [this] {
            // A mouse press begun in the meantime keeps its pressed image.
            if (state_ != State::Pressed && isEnabled()) {
                image_ = hasFocus() ? GlossyState::Focused : GlossyState::Normal;
                update();
            }
        },
        100);
    invoke();
}

void GlossyButtonBase::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    if (isEnabled()) {
        setCursor(Qt::PointingHandCursor);
        show_state(State::Normal, GlossyState::Normal);
    } else {
        setCursor(Qt::ArrowCursor);
        // A pending key flash must not set the image after the button has been disabled.
        key_release_job_.cancel();
        show_state(State::Disabled, GlossyState::Disabled);
    }
}

// Only the command is moved out for the base class, so the initialisers after it can still read
// the other options.
GlossyButton::GlossyButton(QWidget* parent, Options options)
    : GlossyButtonBase(parent, options.text, options.width, options.height,
                       std::move(options.command)),
      text_colour_(options.text_colour),
      font_(options.font ? *options.font : ui_font("Yu Gothic UI", 13, true)) {
    look_.pill = false;
    look_.base = options.base;
    look_.depth = options.depth;
    look_.focus_border = options.focus_border.value_or(Rgb{80, 140, 220});
    look_.focus_border_width = options.focus_border_width;
}

QImage GlossyButton::render_state(GlossyState state) const {
    return render_glossy_image(width(), height(), look_, state);
}

void GlossyButton::paint_label(QPainter& painter, GlossyState) const {
    painter.setFont(font_);
    painter.setPen(QColor("#333333"));
    // A dark copy one pixel right and down is drawn first as a shadow, with the label over it. The
    // state is ignored: the text looks the same in all of them.
    painter.drawText(rect().translated(1, 1), Qt::AlignCenter, text());
    painter.setPen(text_colour_);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace jorvo
