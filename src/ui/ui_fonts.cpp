/*
 * Builds fonts with a list of fallback families, which Qt tries in order, and passes colour
 * strings on unchanged.
 */
#include "ui/ui_fonts.h"

#include <QStringList>

namespace jorvo {

QFont ui_font(const QString& family, int point_size, bool bold) {
    QFont font;
    font.setFamilies(QStringList{family, "Noto Sans CJK JP", "Noto Sans", "DejaVu Sans"});
    font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

QString css_color(const std::string& colour) {
    return QString::fromStdString(colour);
}

}  // namespace jorvo
