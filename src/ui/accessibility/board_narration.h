#pragma once
// What the game screen says to a screen reader as the game goes: each move (the user's and the
// opponent's) with its captures, a pass, each text the board shows over itself (a result, a
// question, a notice), a step through a record, the clock's warnings; and, when asked, the point
// at the keyboard cursor and a summary of the whole position. Everything goes through the live
// region of the board's window.

#include <QString>

#include "core/move.h"

namespace jorvo {

class GoBoard;

void narrate_move(GoBoard& board, int colour, Point point, int captures);
void narrate_pass(GoBoard& board, int colour);
// A text shown on the board (banner, question, message box, result).
void narrate_shown_text(GoBoard& board, const QString& text);
// The record's step just reached (the position after `index` records).
void narrate_record_step(GoBoard& board, int index);
// Compares the user's clock with the last look and says what is due ("5 minutes left", the
// byoyomi periods, the last ten seconds when the spoken countdown is off).
void narrate_clocks(GoBoard& board);

void say_point_at_cursor(GoBoard& board);
void say_position(GoBoard& board);

}  // namespace jorvo
