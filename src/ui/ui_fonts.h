#pragma once
// Fonts by the names the screens are designed with ("Yu Gothic UI", "Meiryo UI", "Meiryo"),
// falling back to Noto Sans CJK where those are not installed.

#include <QFont>
#include <QString>
#include <string>

namespace jorvo {

QFont ui_font(const QString& family, int point_size, bool bold = false);

// "#rrggbb" or a colour name as a style-sheet colour.
QString css_color(const std::string& colour);

}  // namespace jorvo
