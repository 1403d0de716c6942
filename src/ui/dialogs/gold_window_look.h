#pragma once
// The look of the small black windows with gold accents (the updater's and the network
// download's): colours, the gold rule, centred labels, and showing a window centred on the
// screen a moment after it was built.

#include <QColor>
#include <QString>
#include <functional>

class QFrame;
class QLabel;
class QWidget;

namespace jorvo::gold_look {

inline const QColor BACKGROUND("#000000");
inline const QColor TEXT("#E0E0E0");
inline const QColor ACCENT("#D4A645");
inline const QColor RING_TRACK("#1A1A1A");
inline const QColor PRIMARY("#8B2020");
inline const QColor PRIMARY_HOVER("#A52A2A");
inline const QColor SECONDARY("#1A2A5C");
inline const QColor SECONDARY_HOVER("#253A7A");
inline const QColor NOTE("#ffb74d");
inline const QString FONT = QStringLiteral("Yu Gothic UI");

// Black background, light text.
void paint_black(QWidget* widget);
// A gold line 2 px high.
QFrame* gold_rule(QWidget* parent);
// A centred label in the window's font.
QLabel* label(QWidget* parent, const QString& text, int size, bool bold, const QColor& colour);
// The window is built hidden; 100 ms later it is measured (a window of fixed width for the
// height its texts take at that width), centred on the primary screen, fixed in size and shown,
// and `then` runs.
void show_centred_later(QWidget* window, std::function<void()> then = {});

}  // namespace jorvo::gold_look
