#pragma once
// The keys every window of the program answers to, whatever its widgets: Escape closes it as
// its close button would, and Enter in a field presses its default button. Dialogs of the
// toolkit do both for its own buttons; these cover the windows built on plain widgets and the
// drawn buttons. Called by the application's key filter for each key press.

class QObject;
class QWidget;

namespace jorvo {

// Marks `button` as its window's default button (the one Enter presses from a field).
void set_default_button(QWidget* button);

// Escape on `target` (the widget the key is delivered to): closes its window when that is one of
// the program's windows other than `main_window`, and the focused widget has no use of its own
// for Escape. True when it did.
bool close_window_on_escape(QObject* target, const QWidget* main_window);

// Enter on `target` in a window other than `main_window`: a focused button is pressed, and a
// field presses the window's default button. True when it did.
bool press_default_button(QObject* target, const QWidget* main_window);

// After one of the program's windows other than `main_window` was hidden (`watched` got its Hide
// event): when that leaves no window of the program active, `main_window` is made active, so
// that the keyboard goes on working there. Window managers mostly do this themselves, but not
// every one does, and the toolkit does not.
void keys_back_after_window_hidden(QObject* watched, QWidget* main_window);

}  // namespace jorvo
