#pragma once
// How the game screen's toolbar sets its labels so that every one fits its button, whatever the
// language and the window width: the widest padding, then the largest font, that fit, with the
// toolbar lined up with the board while that leaves room enough.

#include <QFont>
#include <QString>
#include <vector>

namespace jorvo {

inline constexpr double TOOLBAR_POINT_SIZE = 9.0;
inline constexpr int TOOLBAR_SPACING = 4;  // between two buttons
inline constexpr int TOOLBAR_BORDER = 1;   // on each side of a button
inline constexpr int TOOLBAR_MIN_MARGIN = 6;

struct ToolbarFit {
    double point_size = TOOLBAR_POINT_SIZE;
    int padding = 8;                  // left and right inside each button
    int margin = TOOLBAR_MIN_MARGIN;  // left and right of the toolbar
    bool fits = true;                 // false: even the smallest choice is too wide for `width`

    bool operator==(const ToolbarFit&) const = default;
};

// The width a button needs to show `text` in `font` with `padding` on either side.
int toolbar_button_width(const QFont& font, const QString& text, int padding);

// The choice for a toolbar `width` pixels wide holding `labels` (one button each, in a row),
// preferring `aligned_margin` on each side when it leaves room for the full font.
ToolbarFit fit_toolbar(const std::vector<QString>& labels, const QFont& font, int width,
                       int aligned_margin);

}  // namespace jorvo
