/*
 * Paints a percentage as a two-coloured bar, repainting whenever set_black stores a new value,
 * clamped to 0 to 100 or empty.
 */
#include "ui/dialogs/review_eval_bar.h"

#include <QPainter>
#include <algorithm>

#include "base/theme.h"

namespace jorvo {

namespace {
constexpr const char* OFF_WHITE = "#f7f6eb";
constexpr const char* BAR_OUTLINE = "#000000";
}  // namespace

ReviewEvalBar::ReviewEvalBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(26);
}

void ReviewEvalBar::set_black(std::optional<double> percent) {
    if (percent) percent = std::clamp(*percent, 0.0, 100.0);
    black_ = percent;
    update();
}

void ReviewEvalBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect().adjusted(0, 0, -1, -1);
    if (!black_) {
        painter.fillRect(area, QColor(QString::fromStdString(T("input_bg"))));
    } else {
        // A width of 200 at 62.5 percent gives 125 dark pixels; the light part takes the remaining
        // 75, so rounding leaves no gap.
        const int dark = static_cast<int>(width() * *black_ / 100.0);
        painter.fillRect(QRect(0, 0, dark, height()), QColor("#111111"));
        painter.fillRect(QRect(dark, 0, width() - dark, height()), QColor(OFF_WHITE));
    }
    painter.setPen(QColor(BAR_OUTLINE));
    painter.drawRect(area);
}

}  // namespace jorvo
