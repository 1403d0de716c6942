#pragma once
// The Help menu's key list: every key of the boards and windows with what it does, in the
// current language, in a small modal window like the other help windows.

class QDialog;
class QWidget;

namespace jorvo {

// Builds and shows the window (it deletes itself when closed).
QDialog* show_key_list_window(QWidget* parent);

}  // namespace jorvo
