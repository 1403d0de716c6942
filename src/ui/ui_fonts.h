#pragma once
// Fonts by the names the screens are designed with ("Yu Gothic UI", "Meiryo UI", "Meiryo"),
// falling back to Noto Sans CJK where those are not installed.

#include <QFont>
#include <QString>
#include <filesystem>
#include <string>

namespace jorvo {

// The client's own small fonts (scripts/make-ui-fonts): Noto Sans CJK JP cut down to the
// characters of the login window, and to those of all the program's texts. Every ui_font asks
// for them right after its designed family, in that order, so that the login window reads only
// the smallest files and the other windows the next; a character they lack comes from the full
// Noto Sans CJK JP next in the list, which looks the same.
inline constexpr const char* LOGIN_FONT_FAMILY = "Jorvo Sans Login";
inline constexpr const char* UI_FONT_FAMILY = "Jorvo Sans UI";

// Registers the fonts in `folder` (JorvoSansLogin-*.otf, JorvoSansUI-*.otf) with the toolkit;
// returns how many.
int register_ui_fonts(const std::filesystem::path& folder);

QFont ui_font(const QString& family, int point_size, bool bold = false);

// "#rrggbb" or a colour name as a style-sheet colour.
QString css_color(const std::string& colour);

}  // namespace jorvo
