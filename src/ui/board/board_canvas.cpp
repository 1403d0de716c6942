/*
 * Stores drawable items in a vector whose order is the painting order, and repaints just the area
 * that changed. The create functions fill in an Item and hand it to add(), which gives it an id
 * and records its position in index_. Changes pass the affected bounds to mark_dirty(), which
 * gathers them into one queued update that ends in paintEvent(). Removed or raised items leave
 * dead entries behind, so that positions in index_ stay valid until compact() drops the entries
 * and rebuilds the index. Embedded widgets are child widgets that the canvas only positions, while
 * mouse, key, focus and resize events go to the callbacks.
 */
#include "ui/board/board_canvas.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace jorvo {

QBrush stipple_brush(const QColor& color, Stipple stipple) {
    // A smooth translucent fill that covers as much as the stipple's share of set pixels
    // (2, 4 or 8 of 16): a dot pattern looks coarse on today's screens.
    QColor translucent = color;
    const double share = stipple == Stipple::Gray12   ? 2.0 / 16
                         : stipple == Stipple::Gray25 ? 4.0 / 16
                         : stipple == Stipple::Gray50 ? 8.0 / 16
                                                      : 1.0;
    // The share multiplies the colour's own alpha: an opaque colour with Gray25 ends at 0.25, one
    // at half alpha with Gray50 also at 0.25. Without a stipple the colour is unchanged.
    translucent.setAlphaF(static_cast<float>(color.alphaF() * share));
    return QBrush(translucent);
}

BoardCanvas::BoardCanvas(QWidget* parent) : QWidget(parent) {
    // Promises Qt that each paint covers all exposed pixels, so Qt does not erase them first;
    // paintEvent() has to fill the background itself or old pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Neither Tab nor a click gives the canvas the focus with this policy, so on_key stays silent
    // until other code changes the policy or sets the focus.
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
}

BoardCanvas::~BoardCanvas() = default;

// Ids start at 1 and are not reused, even after remove_all(), so an old id cannot reach a newer
// item and 0 is free to mean "no item".
CanvasItemId BoardCanvas::add(Item item) {
    item.id = next_id_++;
    if (item.kind == Kind::Window) place_widget(item);
    mark_dirty(bounds(item));
    // Taken before push_back(), when the size is still the position the new item is about to get.
    index_[item.id] = items_.size();
    items_.push_back(std::move(item));
    return items_.back().id;
}

CanvasItemId BoardCanvas::create_rectangle(const QRectF& rect, const ShapeStyle& style,
                                           std::vector<std::string> tags) {
    Item item;
    item.kind = Kind::Rectangle;
    item.rect = rect.normalized();
    item.shape = style;
    item.tags = std::move(tags);
    return add(std::move(item));
}

CanvasItemId BoardCanvas::create_oval(const QRectF& rect, const ShapeStyle& style,
                                      std::vector<std::string> tags) {
    Item item;
    item.kind = Kind::Oval;
    item.rect = rect.normalized();
    item.shape = style;
    item.tags = std::move(tags);
    return add(std::move(item));
}

CanvasItemId BoardCanvas::create_line(QPointF from, QPointF to, const QColor& color, double width,
                                      std::vector<std::string> tags) {
    Item item;
    item.kind = Kind::Line;
    // Not normalized, because the corners carry the direction. A line from (10, 0) to (0, 10) has
    // width -10; normalizing would make it run from (0, 0) to (10, 10), the other diagonal.
    item.rect = QRectF(from, to);
    item.shape.outline = color;
    item.shape.outline_width = width;
    item.tags = std::move(tags);
    return add(std::move(item));
}

CanvasItemId BoardCanvas::create_image(QPointF centre, const QPixmap& pixmap,
                                       std::vector<std::string> tags) {
    Item item;
    item.kind = Kind::Image;
    // A pixmap's size is in device pixels: one 200 pixels wide with a ratio of 2 takes up 100
    // units on the canvas.
    const double w = pixmap.width() / pixmap.devicePixelRatio();
    const double h = pixmap.height() / pixmap.devicePixelRatio();
    // Whole pixels, as an image anchored at its centre lands on the pixel grid.
    item.rect = QRectF(std::floor(centre.x() - w / 2), std::floor(centre.y() - h / 2), w, h);
    item.pixmap = pixmap;
    item.tags = std::move(tags);
    return add(std::move(item));
}

CanvasItemId BoardCanvas::create_text(QPointF centre, const QString& text, const TextStyle& style,
                                      std::vector<std::string> tags) {
    Item item;
    item.kind = Kind::Text;
    item.text = text;
    item.text_style = style;
    const QFontMetrics fm(style.font);
    const int flags = Qt::AlignHCenter | (style.wrap_width > 0 ? Qt::TextWordWrap : 0);
    // Without wrapping, the text is measured in a box so wide that lines break only at their own
    // newlines.
    const QRect box = fm.boundingRect(
        QRect(0, 0, style.wrap_width > 0 ? style.wrap_width : 100000, 100000), flags, text);
    // Only the size of the measured box is used; its position follows from centring in the large
    // measuring rectangle and says nothing about the canvas.
    item.rect = QRectF(centre.x() - box.width() / 2.0, centre.y() - box.height() / 2.0, box.width(),
                       box.height());
    item.tags = std::move(tags);
    return add(std::move(item));
}

CanvasItemId BoardCanvas::create_window(QPointF centre, QWidget* widget,
                                        std::vector<std::string> tags) {
    Item item;
    item.kind = Kind::Window;
    // The canvas becomes the parent and so the owner. Changing the parent hides a widget, and it
    // appears again when add() calls place_widget(). The widget must not be null.
    widget->setParent(this);
    widget->adjustSize();
    const QSize size = widget->sizeHint().expandedTo(widget->minimumSizeHint());
    item.rect = QRectF(centre.x() - size.width() / 2.0, centre.y() - size.height() / 2.0,
                       size.width(), size.height());
    item.widget = widget;
    item.tags = std::move(tags);
    return add(std::move(item));
}

void BoardCanvas::place_widget(Item& item) {
    if (!item.widget) return;
    // Rounds outwards to whole pixels, so a box from 10.5 to 20.5 becomes 10 to 21 and the widget
    // is not cut short.
    item.widget->setGeometry(item.rect.toAlignedRect());
    item.widget->show();
    item.widget->raise();
}

// The pointer leads into items_, so it is valid only until an item is added or compact() runs.
// Dead items are not found, as their ids have left the index.
BoardCanvas::Item* BoardCanvas::find(CanvasItemId id) {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &items_[it->second];
}

const BoardCanvas::Item* BoardCanvas::find(CanvasItemId id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &items_[it->second];
}

QRectF BoardCanvas::bounds(const Item& item) const {
    QRectF r = item.rect.normalized();
    // An outline is centred on the edge, so half its width lies outside the rectangle; one more
    // pixel covers smoothed edges. A width of 3 gives a margin of 2.5.
    const double pad = item.shape.outline ? item.shape.outline_width / 2.0 + 1.0 : 1.0;
    return r.adjusted(-pad, -pad, pad, pad);
}

// Leaves the entry in items_ and only marks it dead, so callers can go on iterating and the other
// positions hold. The area is marked dirty first, while the item still has its shape.
void BoardCanvas::kill(Item& item) {
    if (!item.alive) return;
    mark_dirty(bounds(item));
    if (item.widget) {
        // Gone from the board at once, even before it is deleted.
        item.widget->hide();
        // Deferred deletion lets a widget be removed from within one of its own signal handlers.
        item.widget->deleteLater();
    }
    item.widget = nullptr;
    item.pixmap = QPixmap();
    item.alive = false;
    index_.erase(item.id);
    ++dead_;
}

void BoardCanvas::remove(CanvasItemId id) {
    if (Item* item = find(id)) kill(*item);
    compact();
}

void BoardCanvas::remove_tag(const std::string& tag) {
    for (Item& item : items_) {
        if (item.alive && std::find(item.tags.begin(), item.tags.end(), tag) != item.tags.end()) {
            kill(item);
        }
    }
    // Compacting has to wait until the loop is done, since it erases from the vector being walked.
    compact();
}

void BoardCanvas::remove_all() {
    for (Item& item : items_) {
        if (item.widget) item.widget->deleteLater();
    }
    items_.clear();
    index_.clear();
    dead_ = 0;
    mark_dirty(QRectF(rect()));
}

void BoardCanvas::compact() {
    // Dead entries are dropped once there are at least 64 and they make up half of the vector: 64
    // dead of 200 stay, 100 of 200 go. This spreads the cost of rebuilding the index over many
    // removals.
    if (dead_ < 64 || dead_ * 2 < items_.size()) return;
    std::erase_if(items_, [](const Item& item) { return !item.alive; });
    // Erasing shifts the survivors down, so every stored position is renewed; their painting order
    // is kept.
    index_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) index_[items_[i].id] = i;
    dead_ = 0;
}

void BoardCanvas::raise(CanvasItemId id) {
    auto it = index_.find(id);
    if (it == index_.end() || it->second + 1 == items_.size()) return;
    Item moved = std::move(items_[it->second]);
    // The old slot becomes a blank dead entry instead of being erased. Raising the item at
    // position 1 of 5 leaves slot 1 dead and puts the item at position 5, under the same id.
    items_[it->second] = Item{};
    items_[it->second].alive = false;
    ++dead_;
    it->second = items_.size();
    if (moved.widget) moved.widget->raise();
    mark_dirty(bounds(moved));
    items_.push_back(std::move(moved));
    compact();
}

void BoardCanvas::raise_tag(const std::string& tag) {
    // The ids are collected before the first raise() reorders the vector. They come bottom to top,
    // so the raised group keeps its order among itself.
    for (CanvasItemId id : find_with_tag(tag)) raise(id);
}

void BoardCanvas::set_rect(CanvasItemId id, const QRectF& rect) {
    Item* item = find(id);
    if (!item) return;
    // The old area has to be marked before the move and the new one after it; otherwise the item's
    // former picture would stay on the screen.
    mark_dirty(bounds(*item));
    if (item->kind == Kind::Line) {
        item->rect = rect;
    } else if (item->kind == Kind::Image || item->kind == Kind::Text) {
        // Images and texts take only the centre and keep their size: a text of 20 by 10 given the
        // box (0, 0, 100, 100) ends with its top left at (40, 45).
        const QPointF c = rect.center();
        item->rect.moveCenter(c);
    } else {
        item->rect = rect.normalized();
    }
    if (item->kind == Kind::Window) place_widget(*item);
    mark_dirty(bounds(*item));
}

void BoardCanvas::set_fill(CanvasItemId id, const QColor& color) {
    Item* item = find(id);
    if (!item) return;
    item->shape.fill = color;
    // A fill does not change the bounds, so marking them once is enough.
    mark_dirty(bounds(*item));
}

void BoardCanvas::set_stipple(CanvasItemId id, Stipple stipple) {
    Item* item = find(id);
    if (!item) return;
    item->shape.stipple = stipple;
    mark_dirty(bounds(*item));
}

bool BoardCanvas::exists(CanvasItemId id) const {
    return find(id) != nullptr;
}

bool BoardCanvas::has_tag(CanvasItemId id, const std::string& tag) const {
    const Item* item = find(id);
    return item && std::find(item->tags.begin(), item->tags.end(), tag) != item->tags.end();
}

std::vector<CanvasItemId> BoardCanvas::find_with_tag(const std::string& tag) const {
    std::vector<CanvasItemId> out;
    for (const Item& item : items_) {
        if (item.alive && std::find(item.tags.begin(), item.tags.end(), tag) != item.tags.end()) {
            out.push_back(item.id);
        }
    }
    return out;
}

CanvasItemId BoardCanvas::item_at(QPointF point) const {
    // Walks from the top down, so the first hit is the one seen in front. The test uses the
    // bounding box and not the shape: a point in the empty corner of an oval's box still counts as
    // a hit.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (it->alive && it->rect.normalized().contains(point)) return it->id;
    }
    return 0;
}

QRectF BoardCanvas::item_rect(CanvasItemId id) const {
    const Item* item = find(id);
    return item ? item->rect : QRectF();
}

QColor BoardCanvas::item_fill(CanvasItemId id) const {
    const Item* item = find(id);
    // An unknown id and an item without a fill both give an invalid QColor.
    return item && item->shape.fill ? *item->shape.fill : QColor();
}

QString BoardCanvas::item_text(CanvasItemId id) const {
    const Item* item = find(id);
    return item ? item->text : QString();
}

QWidget* BoardCanvas::item_widget(CanvasItemId id) const {
    const Item* item = find(id);
    // Also null when the widget was deleted elsewhere, because the item holds it through a
    // QPointer.
    return item ? item->widget.data() : nullptr;
}

std::vector<CanvasItemId> BoardCanvas::all_items() const {
    std::vector<CanvasItemId> out;
    for (const Item& item : items_) {
        if (item.alive) out.push_back(item.id);
    }
    return out;
}

void BoardCanvas::mark_dirty(const QRectF& rect) {
    // The areas merge into one enclosing rectangle, so two small changes in opposite corners
    // repaint everything between them.
    dirty_ = dirty_.united(rect.toAlignedRect());
    if (flush_posted_) return;
    flush_posted_ = true;
    // One repaint request per burst of changes instead of one per item.
    QMetaObject::invokeMethod(
        this,
        [this] {
            flush_posted_ = false;
            if (!dirty_.isEmpty()) update(dirty_);
            dirty_ = QRect();
        },
        Qt::QueuedConnection);
}

void BoardCanvas::paint_item(QPainter& painter, const Item& item) const {
    switch (item.kind) {
        case Kind::Rectangle:
        case Kind::Oval: {
            const bool oval = item.kind == Kind::Oval;
            // Only ovals are smoothed; rectangles keep hard edges. The painter is shared by all
            // items, so the hint is set anew here.
            painter.setRenderHint(QPainter::Antialiasing, oval);
            painter.setPen(item.shape.outline ? QPen(*item.shape.outline, item.shape.outline_width)
                                              : QPen(Qt::NoPen));
            painter.setBrush(item.shape.fill ? stipple_brush(*item.shape.fill, item.shape.stipple)
                                             : QBrush(Qt::NoBrush));
            if (oval) {
                painter.drawEllipse(item.rect);
            } else {
                painter.drawRect(item.rect);
            }
            break;
        }
        case Kind::Line:
            painter.setRenderHint(QPainter::Antialiasing, false);
            // Flat caps end the stroke at the end points instead of extending it by half the line
            // width.
            painter.setPen(QPen(item.shape.outline.value_or(Qt::black), item.shape.outline_width,
                                Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(item.rect.topLeft(), item.rect.bottomRight());
            break;
        case Kind::Image:
            painter.drawPixmap(item.rect.topLeft(), item.pixmap);
            break;
        case Kind::Text: {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setFont(item.text_style.font);
            painter.setPen(item.text_style.color);
            const int flags =
                Qt::AlignCenter | (item.text_style.wrap_width > 0 ? Qt::TextWordWrap : 0);
            // The box was fitted tightly to the measured text; two spare pixels on each side keep
            // small differences in measuring from wrapping the last word.
            painter.drawText(item.rect.adjusted(-2, -2, 2, 2), flags, item.text);
            break;
        }
        case Kind::Window:
            // Child widgets are drawn over their parent, so embedded ones appear above all drawn
            // items whatever their place in items_.
            break;  // a real child widget paints itself
    }
}

void BoardCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().color(QPalette::Window));
    for (const Item& item : items_) {
        if (!item.alive || item.kind == Kind::Window) continue;
        // Uses the same padded bounds as mark_dirty(), so an item whose outline alone reaches into
        // the exposed area is redrawn as well.
        if (!bounds(item).intersects(exposed)) continue;
        paint_item(painter, item);
    }
}

void BoardCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (on_resized) on_resized(width(), height());
}

void BoardCanvas::mousePressEvent(QMouseEvent* event) {
    // The position is in the canvas's own coordinates, the same ones items use, so it can go
    // straight to item_at(). The base handler still runs afterwards and lets the press travel on
    // to the parent.
    if (event->button() == Qt::LeftButton && on_left_click) on_left_click(event->position());
    QWidget::mousePressEvent(event);
}

void BoardCanvas::keyPressEvent(QKeyEvent* event) {
    if (on_key && on_key(event)) {
        event->accept();
        return;
    }
    // A key the callback did not use goes to the base class, which leaves it ignored so that the
    // parent widget gets its turn.
    QWidget::keyPressEvent(event);
}

void BoardCanvas::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The reason lets the callback tell focus gained by Tab from focus gained by a click or a
    // window switch.
    if (on_focus_changed) on_focus_changed(true, event->reason());
}

void BoardCanvas::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (on_focus_changed) on_focus_changed(false, event->reason());
}

}  // namespace jorvo
