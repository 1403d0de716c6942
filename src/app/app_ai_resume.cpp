// App: a robot game this client computes, given back by the server after a lost connection or
// a new start of the client. The board that still holds the game sends what the lost connection
// swallowed and plays on with its own engine and clocks; a board without it rebuilds the
// server's game and starts a new engine on its position.

#include <QString>
#include <utility>

#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "net/cloud_messages.h"
#include "ui/board/go_board.h"

namespace jorvo {

namespace cloud = net::cloud;

namespace {

auto log() {
    return logging::channel("app.ai");
}

}  // namespace

bool App::_ai_holds_game(const cloud::GameResume& resume) const {
    if (!go_board || !_ai_color || _ai_opponent != resume.opponent) return false;
    if ((resume.you_are_black ? BLACK : WHITE) != other_color(*_ai_color)) return false;
    const MoveHistory& own = go_board->game.move_history;
    const std::size_t theirs = resume.moves.size();
    if (theirs < _ai_sent_from || theirs > own.size()) return false;
    for (std::size_t i = 0; i < theirs; ++i) {
        const MoveRecord& a = own[i];
        const MoveRecord& b = resume.moves[i];
        if (a.action != b.action || a.player != b.player) return false;
        if (a.action == MoveAction::Move && (a.x != b.x || a.y != b.y)) return false;
    }
    return true;
}

bool App::_ai_take_back(const cloud::GameResume& resume) {
    const bool holds = _ai_holds_game(resume);
    if (holds) {
        // What the lost connection swallowed goes again, in order, with the clocks it had.
        std::size_t moves = _ai_sent_from;
        int resent = 0;
        for (const nlohmann::json& message : _ai_sent) {
            const std::string type = cloud::message_type(message);
            if (moves >= resume.moves.size()) {
                send_cloud_message(message);
                ++resent;
            }
            if (type == "move" || type == "pass") ++moves;
        }
        log()->info("Robot game with {} given back after {} moves; {} sent again", resume.opponent,
                    resume.moves.size(), resent);
    }
    if (auto end = std::exchange(_ai_unsent_end, std::nullopt)) {
        // The game ended here (Reset, a failed engine) while the server could not hear of it:
        // it ends now as it did then, a game lost on time by the clocks it hears first.
        log()->info("The robot game given back ends as it did here: {}", cloud::message_type(*end));
        if (holds) _relay_to_peer(cloud::clock(nlohmann::json::object()));
        send_cloud_message(*end);
        return true;
    }
    if (!holds) return false;
    if (!_ai_mode || !go_board->net_mode) {
        // It ended here by a message the dying connection swallowed, sent again above.
        send_cloud_message(cloud::game_end());
        return true;
    }
    // This client's clocks are the game's.
    _relay_to_peer(cloud::clock(nlohmann::json::object()));
    _stop_disconnect_countdown();
    go_board->_show_temp_overlay(QString::fromStdString(L("net_resumed")), 3000);
    if (_ai_katago) {
        _ai_play_on();
    } else {
        go_board->set_robot_katago_init_blocking(true, QString::fromStdString(L("ai_preparing")));
    }
    return true;
}

void App::_ai_restart(const cloud::GameResume& resume) {
    if (!go_board) return;
    _ai_mode = true;
    _ai_end_told = false;
    _ai_color = other_color(resume.you_are_black ? BLACK : WHITE);
    const int game = ++_ai_game_serial;
    log()->info("Robot game {} against {} given back after {} moves; its engine starts anew", game,
                resume.opponent, resume.moves.size());
    _ai_sent.clear();
    _ai_sent_from = resume.moves.size();
    _ai_opponent = resume.opponent;
    go_board->set_robot_katago_init_blocking(true, QString::fromStdString(L("ai_preparing")));
    go_board->_show_temp_overlay(QString::fromStdString(L("net_resumed")), 3000);
    _ai_start_engine(RobotStrength{resume.bot_visits, resume.bot_human_profile,
                                   resume.bot_human_lambda, resume.bot_fallback_visits});
}

}  // namespace jorvo
