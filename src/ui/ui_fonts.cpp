/*
 * Registers the client's font files with Qt and builds fonts whose family list falls back in a
 * fixed order.
 */
#include "ui/ui_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace jorvo {

int register_ui_fonts(const std::filesystem::path& folder) {
    int registered = 0;
    for (const char* name : {"JorvoSansLogin-Regular", "JorvoSansLogin-Bold", "JorvoSansUI-Regular",
                             "JorvoSansUI-Bold"}) {
        const auto file = folder / (std::string(name) + ".otf");
        // With an error code the check does not throw on a filesystem error; such a file is
        // skipped like a missing one.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        // Qt returns -1 for a file it cannot load, so only usable files are counted.
        if (QFontDatabase::addApplicationFont(QString::fromStdString(file.string())) >= 0) {
            ++registered;
        }
    }
    return registered;
}

QFont ui_font(const QString& family, int point_size, bool bold) {
    QFont font;
    font.setFamilies(QStringList{family, LOGIN_FONT_FAMILY, UI_FONT_FAMILY, "Noto Sans CJK JP",
                                 "Noto Sans", "DejaVu Sans"});
    font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

QString css_color(const std::string& colour) {
    return QString::fromStdString(colour);
}

}  // namespace jorvo
