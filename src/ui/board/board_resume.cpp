// GoBoard: a game given back by the server after a lost connection, rebuilt move by move.
#include "base/log.h"
#include "ui/board/go_board.h"

namespace jorvo {

bool GoBoard::replay_network_moves(const MoveHistory& moves) {
    bool complete = true;
    for (const MoveRecord& move : moves) {
        if (move.action == MoveAction::Pass) {
            game.pass_turn();
        } else if (move.action == MoveAction::Move) {
            if (!game.place_stone(move.x, move.y).ok) {
                logging::channel("board")->warn("Replayed move ({}, {}) refused", move.x, move.y);
                complete = false;
                break;
            }
        }
    }
    if (!game.move_history.empty() && game.move_history.back().action == MoveAction::Move) {
        _last_move_pos = Point{game.move_history.back().x, game.move_history.back().y};
    }
    _full_redraw();
    refresh_capture_labels();
    _update_time_display();
    _sync_turn_buttons();
    return complete;
}

}  // namespace jorvo
