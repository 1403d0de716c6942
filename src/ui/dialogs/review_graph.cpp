/*
 * Plots one winning chance per position of a GameAnalysis and lets the pointer pick a position
 * from the plot. The widget keeps its own copy of the analysis and the current index; both setters
 * just store and repaint. x_of and index_at are inverse mappings over the same padded width, which
 * keeps the marker under the pointer that chose it.
 */
#include "ui/dialogs/review_graph.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "base/theme.h"

namespace jorvo {

namespace {
constexpr int kPad = 2;
}

ReviewGraph::ReviewGraph(QWidget* parent) : QWidget(parent) {
    setFixedHeight(90);
    setCursor(Qt::PointingHandCursor);
}

void ReviewGraph::set_analysis(const GameAnalysis& analysis) {
    analysis_ = analysis;
    update();
}

void ReviewGraph::set_current(std::size_t index) {
    current_ = index;
    update();
}

// For 101 positions in a width of 204, index 25 lies at 2 + 200 * 25 / 100 = 52, and index_at(52)
// leads back to 25. The divisor is at least 1, so a single position sits at the left edge.
double ReviewGraph::x_of(std::size_t index) const {
    const std::size_t last = std::max<std::size_t>(1, analysis_.positions.size() - 1);
    return kPad + (width() - 2.0 * kPad) * static_cast<double>(index) / static_cast<double>(last);
}

std::size_t ReviewGraph::index_at(int x) const {
    if (analysis_.positions.size() < 2) return 0;
    const double last = static_cast<double>(analysis_.positions.size() - 1);
    const double at = (x - kPad) / std::max(1.0, width() - 2.0 * kPad) * last;
    // Clamping matters while dragging: a pointer beyond either side picks the first or last
    // position.
    return static_cast<std::size_t>(std::clamp(std::lround(at), 0L, static_cast<long>(last)));
}

void ReviewGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(kPad, kPad, width() - 2.0 * kPad, height() - 2.0 * kPad);
    painter.fillRect(rect(), QColor("#f7f6eb"));
    // Widget y grows downwards, so the share is inverted: 100 percent lies at the top, 0 at the
    // bottom.
    auto y_of = [&](double black) { return area.top() + area.height() * (1.0 - black / 100.0); };
    painter.setPen(QPen(QColor("#b0b0b0"), 1, Qt::DashLine));
    painter.drawLine(QPointF(area.left(), y_of(50)), QPointF(area.right(), y_of(50)));

    // Black's share filled from the bottom, one segment per run of judged positions.
    QPainterPath fill;
    QPainterPath line;
    bool open = false;
    double run_start = 0;
    double previous_x = 0;
    for (std::size_t i = 0; i < analysis_.positions.size(); ++i) {
        const auto& judgement = analysis_.positions[i];
        const double x = x_of(i);
        // An unjudged position ends the run. The filled shape is closed along the bottom under
        // that run alone, so the gap stays blank instead of being bridged.
        if (!judgement) {
            if (open) {
                fill.lineTo(previous_x, area.bottom());
                fill.lineTo(run_start, area.bottom());
                fill.closeSubpath();
            }
            open = false;
            continue;
        }
        const double y = y_of(judgement->black);
        if (!open) {
            fill.moveTo(x, y);
            line.moveTo(x, y);
            run_start = x;
            open = true;
        } else {
            fill.lineTo(x, y);
            line.lineTo(x, y);
        }
        previous_x = x;
    }
    if (open) {
        fill.lineTo(previous_x, area.bottom());
        fill.lineTo(run_start, area.bottom());
        fill.closeSubpath();
    }
    painter.fillPath(fill, QColor(17, 17, 17, 150));
    painter.setPen(QPen(QColor("#111111"), 1.5));
    painter.drawPath(line);

    if (!analysis_.positions.empty()) {
        painter.setPen(QPen(QColor("#ff6a3d"), 2));
        // The shown index can lie beyond the analysed positions, so the marker stops at the last
        // one.
        const double x = x_of(std::min(current_, analysis_.positions.size() - 1));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    painter.setPen(QColor("#000000"));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ReviewGraph::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && on_pick && analysis_.positions.size() > 1) {
        on_pick(index_at(static_cast<int>(event->position().x())));
    }
}

// Holding the left button and moving scrubs through the game, reporting an index for each move
// event, repeats included.
void ReviewGraph::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && on_pick && analysis_.positions.size() > 1) {
        on_pick(index_at(static_cast<int>(event->position().x())));
    }
}

}  // namespace jorvo
