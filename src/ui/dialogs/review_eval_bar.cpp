#include "ui/dialogs/review_eval_bar.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "base/theme.h"
#include "core/constants.h"
#include "ui/accessibility/board_speech.h"
#include "ui/ui_fonts.h"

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
        const int dark = static_cast<int>(width() * *black_ / 100.0);
        painter.fillRect(QRect(0, 0, dark, height()), QColor("#111111"));
        painter.fillRect(QRect(dark, 0, width() - dark, height()), QColor(OFF_WHITE));
        // The shares as figures, so that the bar is not read by its shades alone: Black's at
        // the left end, White's at the right, each in the colour that stands out on what lies
        // under it.
        painter.setFont(ui_font("Meiryo UI", 9, true));
        const QFontMetrics metrics(painter.font());
        const QString left = share_label(BLACK, *black_);
        const QString right = share_label(WHITE, 100.0 - *black_);
        const int pad = 6;
        const bool left_on_dark = dark >= metrics.horizontalAdvance(left) + 2 * pad;
        const bool right_on_light = width() - dark >= metrics.horizontalAdvance(right) + 2 * pad;
        painter.setPen(left_on_dark ? QColor(OFF_WHITE) : QColor("#111111"));
        painter.drawText(area.adjusted(pad, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, left);
        painter.setPen(right_on_light ? QColor("#111111") : QColor(OFF_WHITE));
        painter.drawText(area.adjusted(0, 0, -pad, 0), Qt::AlignRight | Qt::AlignVCenter, right);
    }
    painter.setPen(QColor(BAR_OUTLINE));
    painter.drawRect(area);
}

}  // namespace jorvo
