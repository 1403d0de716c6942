/*
 * Draws a position handed over as a scene and reports presses, keys and menu requests as board
 * points through callbacks. The grid's placement is computed afresh from the widget's size for
 * painting and for hit tests alike, so what is clicked agrees with what is drawn. A new scene or a
 * moved cursor merely asks for a repaint; paintEvent then draws everything in layers. Wood texture
 * and stone images are kept between paints, as making them again each time would be wasted work.
 */
#include "ui/dialogs/review_board_view.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "base/theme.h"
#include "core/constants.h"
#include "ui/board/board_texture.h"
#include "ui/board/stone_synthesis.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace {

constexpr const char* MILESTONE_COLOUR = "#ff6a3d";

QColor colour(const std::string& text) {
    return QColor(QString::fromStdString(text));
}

}  // namespace

// For an area of 600 by 500 the cell is 500 / 20 = 25, the span 450 and the margin 25; ox is 50
// and oy 0. The border is 12 + 4 = 16, so left and right_gap are both 59. The cell never falls
// below 12, so in a very small area the 216-pixel span is larger than the area, the margin turns
// negative, and the two gaps are held at 0.
ReviewBoardMetrics review_board_metrics(int width, int height) {
    const int w = std::max(50, width);
    const int h = std::max(50, height);
    ReviewBoardMetrics m;
    const int usable = std::min(w, h);
    m.cell = std::max(12, usable / 20);
    const int span = 18 * m.cell;
    m.margin = (usable - span) / 2;
    m.ox = (w - (2 * m.margin + span)) / 2;
    m.oy = (h - (2 * m.margin + span)) / 2;
    const int border = m.cell / 2 + 4;
    m.left = std::max(0, m.ox + m.margin - border);
    m.right_gap = std::max(0, w - (m.ox + m.margin + span + border));
    return m;
}

// Rounds to the nearest crossing first and tests the distance afterwards. With the first line at
// 75 and a cell of 25, a press at 86 on the line is 11 away and hits; one at 87 is 12 away, beyond
// 11.25, and gives no point.
std::optional<Point> review_point_at(const ReviewBoardMetrics& m, double px, double py) {
    const double fx = (px - m.ox - m.margin) / m.cell;
    const double fy = (py - m.oy - m.margin) / m.cell;
    const int x = static_cast<int>(std::lround(fx));
    const int y = static_cast<int>(std::lround(fy));
    if (x < 0 || y < 0 || x >= BOARD_SIZE || y >= BOARD_SIZE) return std::nullopt;
    const double dx = px - (m.ox + m.margin + x * m.cell);
    const double dy = py - (m.oy + m.margin + y * m.cell);
    if (std::hypot(dx, dy) > m.cell * 0.45) return std::nullopt;
    return Point{x, y};
}

ReviewBoardView::ReviewBoardView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(50, 50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    cursor = new BoardCursor(this);
    connect(cursor, &BoardCursor::moved, this, [this] { update(); });
    connect(cursor, &BoardCursor::shown_changed, this, [this] { update(); });
}

void ReviewBoardView::set_scene(ReviewBoardScene scene) {
    scene_ = std::move(scene);
    update();
}

// Makes each stone image on first use and keeps it per radius and colour. A map's entries do not
// move when others are added, so the returned reference stays good.
const QImage& ReviewBoardView::stone(int radius, bool black) {
    auto found = stones_.find({radius, black});
    if (found == stones_.end()) {
        found = stones_
                    .emplace(std::pair{radius, black},
                             _make_stone_photoimage(radius, black, T_rgb("board_bg_rgb")))
                    .first;
    }
    return found->second;
}

// The order of drawing is the order of layers: wood, grid, stones, labels, last-move mark, hints
// and finally the keyboard cursor, which must not be hidden by a hint stone.
void ReviewBoardView::paintEvent(QPaintEvent*) {
    const ReviewBoardMetrics m = metrics();
    const int span = 18 * m.cell;
    const int gx = m.ox + m.margin;
    const int gy = m.oy + m.margin;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const int border = m.cell / 2 + 4;
    const QRect wood(gx - border, gy - border, span + 2 * border, span + 2 * border);
    // The texture depends on the wood's size here, so it is made again only when a resize has
    // changed that.
    if (texture_.size() != wood.size()) texture_ = _make_board_texture(wood.width(), wood.height());
    painter.drawImage(wood.topLeft(), texture_);
    painter.setPen(QPen(colour(T("board_outline")), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(wood);

    painter.setPen(QPen(colour(T("grid_line")), 1));
    for (int i = 0; i < BOARD_SIZE; ++i) {
        painter.drawLine(gx, gy + i * m.cell, gx + span, gy + i * m.cell);
        painter.drawLine(gx + i * m.cell, gy, gx + i * m.cell, gy + span);
    }
    painter.setBrush(colour(T("grid_line")));
    const int star = std::max(2, static_cast<int>(m.cell * 0.08));
    for (const auto& [x, y] : STAR_POINTS) {
        painter.drawEllipse(QPoint(gx + x * m.cell, gy + y * m.cell), star, star);
    }

    const int radius = std::max(6, static_cast<int>(m.cell * 0.49));
    auto centre = [&](Point p) { return QPoint(gx + p.x * m.cell, gy + p.y * m.cell); };
    auto draw_stone = [&](Point p, bool black) {
        const QImage& image = stone(radius, black);
        painter.drawImage(centre(p) - QPoint(image.width() / 2, image.height() / 2), image);
    };
    for (int y = 0; y < BOARD_SIZE; ++y) {
        for (int x = 0; x < BOARD_SIZE; ++x) {
            const int c = scene_.position.at(x, y);
            if (c != EMPTY) draw_stone({x, y}, c == BLACK);
        }
    }

    painter.setFont(ui_font("Meiryo UI", std::max(7, static_cast<int>(m.cell * 0.36)), true));
    painter.setPen(colour(MILESTONE_COLOUR));
    // Remembers which stones carry a label, so that the last-move square is not painted over the
    // label's text.
    std::vector<Point> labelled;
    for (const auto& [point, number] : scene_.milestone_labels) {
        const QRect box(centre(point) - QPoint(radius, radius), QSize(2 * radius, 2 * radius));
        painter.drawText(box, Qt::AlignCenter, QString("M%1").arg(number));
        labelled.push_back(point);
    }

    if (scene_.last && scene_.last->action == MoveAction::Move) {
        const Point p{scene_.last->x, scene_.last->y};
        // A pass or resignation has no point to mark, and a point that is empty in the shown
        // position gets no square either.
        const int c = scene_.position.at(p.x, p.y);
        if (c != EMPTY && std::find(labelled.begin(), labelled.end(), p) == labelled.end()) {
            const int half = std::max(static_cast<int>(m.cell * 0.15), 2);
            painter.fillRect(QRect(centre(p) - QPoint(half, half), QSize(2 * half, 2 * half)),
                             c == BLACK ? QColor("#FFFFFF") : QColor("#000000"));
        }
    }

    painter.setFont(ui_font("Meiryo UI", std::max(8, static_cast<int>(m.cell * 0.42)), true));
    const bool black_to_move = scene_.side_to_move == BLACK;
    // Hints are drawn as stones of the side to move, numbered from 1: the first in the list shows
    // "1".
    for (std::size_t rank = 0; rank < scene_.hints.size(); ++rank) {
        const Point p = scene_.hints[rank];
        draw_stone(p, black_to_move);
        painter.setPen(black_to_move ? QColor("#ffffff") : QColor("#111111"));
        const QRect box(centre(p) - QPoint(radius, radius), QSize(2 * radius, 2 * radius));
        painter.drawText(box, Qt::AlignCenter, QString::number(rank + 1));
    }
    if (cursor->shown()) {
        const QPoint c = centre(cursor->point());
        const double half = cursor_ring_half(m.cell);
        const double width = cursor_ring_width(m.cell);
        const QRectF ring(c.x() - half, c.y() - half, 2 * half, 2 * half);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(CURSOR_RING_COLOUR), width));
        painter.drawRect(ring);
        // The white line runs just inside the ring: half the ring's width plus one pixel, so 2.5
        // for a ring 3 wide. The pair stands out on dark and light stones.
        const double in = width / 2 + 1;
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(ring.adjusted(in, in, -in, -in));
    }
    painter.end();
    // Called after the painter has ended, since the receiver may change margins and thereby ask
    // for a new layout. It runs after every paint, so a receiver must ignore values it already
    // has.
    if (on_drawn) on_drawn(m.left, m.right_gap);
}

// Qt sends a press before the double-click event, so a double click on a point runs on_click first
// and on_double_click after it.
void ReviewBoardView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const auto point = review_point_at(metrics(), event->position().x(), event->position().y());
    if (point && on_click) on_click(*point);
}

void ReviewBoardView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const auto point = review_point_at(metrics(), event->position().x(), event->position().y());
    if (point && on_double_click) on_double_click(*point);
}

void ReviewBoardView::keyPressEvent(QKeyEvent* event) {
    // The cursor's own keys come first; using one also makes the cursor visible.
    if (cursor->handle_key(*event)) {
        cursor->set_shown(true);
        event->accept();
        return;
    }
    const int key = event->key();
    const bool play = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (play && !(event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        // As on the game screen, the first press only shows where the stone would go.
        if (!cursor->shown()) {
            cursor->set_shown(true);
        } else if (on_click) {
            on_click(cursor->point());
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReviewBoardView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // The cursor appears when the focus arrived by keyboard. A mouse click also gives focus but
    // leaves the cursor hidden, as the pointer already shows the place.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason) {
        cursor->set_shown(true);
    }
}

void ReviewBoardView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    cursor->set_shown(false);
}

void ReviewBoardView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu is asked for even when no crossing is near; the receiver then gets an empty point
    // and decides what it applies to.
    if (on_context)
        on_context(review_point_at(metrics(), event->pos().x(), event->pos().y()),
                   event->globalPos());
}

}  // namespace jorvo
