#pragma once
// What a window really draws of its texts: each visible widget is painted on a device that
// keeps every text run with its font, place and clip instead of pixels, so a text that leaves
// its widget, is cut by the box it is drawn in, was shortened with "…" by the toolkit or lies
// over another widget's text is found whatever kind of widget drew it (labels, buttons, lists,
// tables, the board's notices, the glossy buttons).

#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace jorvo::testing {

struct DrawnText {
    QString text;
    QRectF ink;      // the glyphs' extent, in the window's coordinates
    QRectF visible;  // what the widget, its parents and the painter's clip let show there
    const QWidget* widget = nullptr;
};

// Every text the visible widgets of `window` draw (the window itself included).
std::vector<DrawnText> drawn_texts(QWidget* window);

// One line for each text of `window` that does not show whole: cut by its box or its window,
// shortened with an ellipsis its widget was not given, or covering another widget's text.
QStringList cut_texts(QWidget* window);

// The texts a player reads in `widget` and everything visible inside it, each with where it is
// (titles, tooltips, what a screen reader names, labels, buttons, list choices, table headers and
// cells, the board's drawn texts, menus).
void collect_texts(QWidget* widget, QStringList& out);

}  // namespace jorvo::testing
