#pragma once
// What a screen reader is told about the widgets the dialogs draw themselves: the update and
// network windows' buttons are buttons that can be pressed, their progress bars and the review's
// evaluation bar are progress bars with their figures as values, the review's board and graph
// are named.

namespace jorvo {

// Installs the interfaces once; later calls do nothing.
void install_dialog_accessibility();

}  // namespace jorvo
