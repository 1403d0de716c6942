/*
 * Tries settings from most to least comfortable and returns the first whose total width fits.
 * Every padding at full font size is tried with the aligned margin, then with the minimum margin,
 * and only then does the font shrink. Widths come from font metrics, so the result depends on the
 * translated texts.
 */
#include "ui/board/toolbar_fit.h"

#include <QFontMetrics>
#include <algorithm>

namespace jorvo {

namespace {

// Narrower padding before a smaller font; below 7 points CJK labels stop being legible, so the
// last steps are taken only on the narrowest windows.
constexpr int FULL_FONT_PADDINGS[] = {8, 6, 4, 3};
constexpr double SMALLER_POINT_SIZES[] = {8.5, 8.0, 7.5, 7.0, 6.5, 6.0, 5.5, 5.0};
constexpr int SMALL_FONT_PADDING = 2;

QFont sized(QFont font, double point_size) {
    font.setPointSizeF(point_size);
    return font;
}

bool fits(const std::vector<QString>& labels, const QFont& font, int padding, int width,
          int margin) {
    // The size is cast before subtracting, since an unsigned zero minus one would wrap; an empty
    // toolbar needs just its margins. Two labels with margin 6 start at 12 + 4 = 16.
    int needed = 2 * margin + TOOLBAR_SPACING * std::max(0, static_cast<int>(labels.size()) - 1);
    for (const QString& label : labels) needed += toolbar_button_width(font, label, padding);
    return needed <= width;
}

}  // namespace

int toolbar_button_width(const QFont& font, const QString& text, int padding) {
    // With padding 8 a button is 18 pixels wider than its text: 16 of padding and 2 of border.
    return QFontMetrics(font).horizontalAdvance(text) + 2 * padding + 2 * TOOLBAR_BORDER;
}

ToolbarFit fit_toolbar(const std::vector<QString>& labels, const QFont& font, int width,
                       int aligned_margin) {
    const QFont full = sized(font, TOOLBAR_POINT_SIZE);
    std::vector<int> margins{std::max(TOOLBAR_MIN_MARGIN, aligned_margin)};
    // The second margin is added only if it differs, so no combination is measured twice.
    if (margins.front() > TOOLBAR_MIN_MARGIN) margins.push_back(TOOLBAR_MIN_MARGIN);
    for (int margin : margins) {
        for (int padding : FULL_FONT_PADDINGS) {
            if (fits(labels, full, padding, width, margin)) {
                return {TOOLBAR_POINT_SIZE, padding, margin, true};
            }
        }
    }
    // Sizes must stay in descending order, because the first fit wins.
    for (double point_size : SMALLER_POINT_SIZES) {
        if (fits(labels, sized(font, point_size), SMALL_FONT_PADDING, width, TOOLBAR_MIN_MARGIN)) {
            return {point_size, SMALL_FONT_PADDING, TOOLBAR_MIN_MARGIN, true};
        }
    }
    // Nothing fitted: the smallest setting is returned anyway, with `fits` false to tell the
    // caller.
    return {SMALLER_POINT_SIZES[std::size(SMALLER_POINT_SIZES) - 1], SMALL_FONT_PADDING,
            TOOLBAR_MIN_MARGIN, false};
}

}  // namespace jorvo
