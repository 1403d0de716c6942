#pragma once
// The keys of the boards (the game screen and the review window) and of the windows around
// them: which key runs which command, and the texts that tell the user, for the Help window's
// key list and the buttons' tooltips. One table, so that what is bound and what is shown
// cannot drift apart.

#include <QKeySequence>
#include <QString>
#include <span>
#include <vector>

namespace jorvo {

// Commands a key runs on a board. The cursor's own keys (arrows, Home/End, Page Up/Down) are
// the cursor's (BoardCursor::handle_key).
enum class BoardCommand {
    Play,
    Pass,
    Resign,
    Score,
    First,
    Back20,
    Back,
    Auto,
    Forward,
    Forward20,
    Last,
    // Have the screen reader say what is at the cursor, and sum up the whole position.
    SayPoint,
    SayPosition,
};

struct BoardKeyBinding {
    BoardCommand command;
    // Portable key text (QKeySequence's format).
    const char* keys;
    // The text key of what it does.
    const char* action;
};

// Every board command with its key, in the order the Help window lists them. Play has two keys
// (Enter and Space), the others one.
std::span<const BoardKeyBinding> board_key_bindings();
QKeySequence board_key(BoardCommand command);
// The key as the user reads it ("Ctrl+Home", "P").
QString board_key_text(BoardCommand command);
// A button's tooltip: what it does and its key.
QString tooltip_with_key(const QString& what, BoardCommand command);

// One line of the Help window's key list.
struct KeyListRow {
    QString keys;
    QString action;
};
// The whole key list in the current language: the cursor, the board commands, then the keys of
// every window (Tab, Enter, Escape).
std::vector<KeyListRow> key_list_rows();

}  // namespace jorvo
