#pragma once
// The player panels of the game screen as a screen reader meets them: each panel is a group
// named by its colour, player and rank, described as the side to play while it is; inside it
// the clock (a clock whose value is the time shown), the win rate and the captures are named by
// what they are, with their numbers as values, instead of bare figures.

#include <QAccessibleWidget>

namespace jorvo {

// The interface for a panel or one of its labels, or null for anything else.
QAccessibleInterface* make_panel_accessible(QObject* object);

}  // namespace jorvo
