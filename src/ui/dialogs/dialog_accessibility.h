#pragma once
// What a screen reader is told about the widgets the dialogs draw themselves: the update and
// network windows' buttons are buttons that can be pressed, their progress bars and the review's
// evaluation bar are progress bars with their figures as values, the review's board and graph
// are named.

#include <optional>

#include "core/move.h"

namespace jorvo {

class ReviewBoardView;

// Installs the interfaces once; later calls do nothing.
void install_dialog_accessibility();

// What the review's board shows at a point besides the stone: the last move, a candidate's
// rank (1 is the best), a milestone's number.
std::optional<Point> review_last_move(const ReviewBoardView& view);
std::optional<int> review_hint_rank(const ReviewBoardView& view, Point point);
std::optional<int> review_milestone(const ReviewBoardView& view, Point point);

}  // namespace jorvo
