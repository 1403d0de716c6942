// App: games against an AI robot whose moves this client computes. The server pairs the user
// with a robot; the board runs the game as a network game whose both clocks count here, the
// robot's engine answers on the game's serial worker, and every move of both sides goes to the
// server with the clocks so that it and the watchers can follow.

#include <QMainWindow>
#include <algorithm>
#include <cctype>

#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "core/gtp_vertex.h"
#include "core/time_control.h"
#include "engine/engine_game_worker.h"
#include "engine/katago_gtp.h"
#include "engine/text_decoding.h"
#include "net/cloud_messages.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/widgets/message_box.h"

namespace jorvo {

namespace cloud = net::cloud;

namespace {

// Runs a game whose robot side is played by an engine this client starts. _start_ai_game sets up
// the board and posts the engine's start to a serial worker; _ai_katago becomes non-null only once
// that has succeeded, and until then user moves wait. Afterwards each user move is posted as a
// play command and _ai_make_move posts genmove, whose answer returns through ui_poster, is applied
// to the board and relayed. Answers carry the game's serial number, so those of an earlier game
// are dropped. _ai_cleanup closes the worker and has the end reported.
auto log() {
    return logging::channel("app.ai");
}

// The first command waits while the engine loads its network (a real one may tune its GPU
// kernels for minutes on the first run); later ones answer at once.
constexpr double kFirstCommandLimitS = 900;
constexpr double kCommandLimitS = 60;
constexpr double kNameLimitS = 10;
constexpr int kRobotMoveDelayMs = 100;
constexpr int kEngineWaitStepMs = 500;
// 1800 tries of 500 ms make 900 s, as long as the engine's first command may take.
constexpr int kEngineWaitTries = 1800;

// In GTP a successful reply starts with '=' and a refusal with '?'. No reply or a blank one counts
// as a failure too.
bool answered_ok(const std::optional<std::string>& answer) {
    if (!answer) return false;
    const std::string_view text = trim_ascii(*answer);
    return !text.empty() && text.front() == '=';
}

std::string lower_trimmed(std::string_view text) {
    std::string out(trim_ascii(text));
    // std::tolower is undefined for negative values other than EOF, so the bytes are passed as
    // unsigned char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string colour_text(int colour) {
    return colour == BLACK ? "B" : "W";
}

// "time_left" as KataGoGTP writes it, with the game's own limit.
std::string time_left_command(const std::string& colour, int seconds, int stones) {
    return "time_left " + colour + " " + std::to_string(std::max(seconds, 0)) + " " +
           std::to_string(stones);
}

// The game's byoyomi for the engine, so that it accepts the "time_left … 1" of a clock in
// byoyomi (an engine without overtime settings refuses it and never learns its time). Fischer
// and plain main time need none: their "time_left" carries no stones.
std::string time_settings_command(const MatchSettings& terms) {
    // An empty string tells the caller to send no command. Otherwise 600 s of main time and five
    // periods of 30 s give "kgs-time_settings byoyomi 600 30 5".
    if (terms.time_control == "fischer" || terms.byo_time <= 0 || terms.byo_periods <= 0) return {};
    return "kgs-time_settings byoyomi " + std::to_string(std::max(terms.main_time, 0)) + " " +
           std::to_string(terms.byo_time) + " " + std::to_string(terms.byo_periods);
}

// A robot's answer the board can take: a point on the board, "pass" or "resign".
bool playable_answer(const std::string& vertex) {
    const GtpVertex v = gtp_vertex_to_coords(vertex);
    // Only a Move has a point to check; a pass or a resignation comes without one.
    return v.kind != MoveAction::Move || (v.x >= 0 && v.y >= 0);
}

// Both clocks as they stand after `mover` ended its turn, without touching the board's.
nlohmann::json clocks_after_turn(const GoBoard& board, int mover) {
    // Both clocks must exist, which the caller checks. on_move changes these copies, so the board
    // can still end the turn on its own clocks afterwards.
    GameClock black = *board.timer_black;
    GameClock white = *board.timer_white;
    on_move(mover == BLACK ? black : white);
    return cloud::clock_snapshot(clock_state(black), clock_state(white));
}

}  // namespace

// ---- Starting ----------------------------------------------------------------------------------

void App::_start_ai_game(int my_color, const std::string& opponent_name,
                         const std::string& opponent_rank, double opponent_elo,
                         const RobotStrength& strength) {
    if (!go_board) return;
    _waiting_for_accept.clear();
    _is_hosting = false;
    _hosting_cb = nullptr;
    try {
        if (_current_match_dialog) {
            _current_match_dialog->clear_hosting();
            _current_match_dialog->_on_close();
        }
        if (_current_offer_dialog) _current_offer_dialog->_close();
    } catch (const std::exception& e) {
        log()->warn("Closing the match dialogs failed: {}", e.what());
    }
    _current_match_dialog = nullptr;
    _current_offer_dialog = nullptr;
    _offer_dialog_open = false;
    _close_promotion_popup();
    _stop_disconnect_countdown();

    // A robot game left over (it cannot be, as the board was free) ends without a word to
    // the server, which has just paired us anew.
    _ai_forget_game();
    _ai_mode = true;
    _ai_end_told = false;
    _ai_unsent_end.reset();
    _ai_color = other_color(my_color);
    const int game = ++_ai_game_serial;
    log()->info("Robot game {} against {} (visits {}, profile '{}')", game, opponent_name,
                strength.visits, strength.human_profile);

    go_board->hide_persistent_overlay();
    _start_network_game(my_color, opponent_name, opponent_rank, _cloud_match_settings, opponent_elo,
                        true);
    go_board->set_robot_katago_init_blocking(true, QString::fromStdString(L("ai_preparing")));
    _ai_sent.clear();
    _ai_sent_from = 0;
    _ai_opponent = opponent_name;
    _ai_start_engine(strength);
}

void App::_ai_forget_game() {
    if (_ai_worker) _ai_worker->close();
    _ai_worker.reset();
    _ai_katago = nullptr;
    _ai_move_job.cancel();
    _ai_wait_job.cancel();
    _ai_thinking = false;
    _ai_held_answer.reset();
    _ai_mode = false;
}

void App::_ai_start_engine(const RobotStrength& strength) {
    auto engine = std::make_shared<KataGoGTP>(strength.visits, strength.human_profile,
                                              strength.human_lambda, strength.fallback_visits);
    _ai_worker = std::make_unique<EngineGameWorker>(engine);
    auto back = ui_poster();
    _ai_worker->post([back, this, game = _ai_game_serial, komi = _cloud_match_settings.komi,
                      time_settings = time_settings_command(_cloud_match_settings),
                      history = go_board->game.move_history](KataGoGTP& katago) {
        std::optional<EngineFailure> failure;
        try {
            katago.start();
            if (!answered_ok(katago.send_command("boardsize 19", kFirstCommandLimitS))) {
                failure = EngineFailure{"ai_err_no_answer", "boardsize"};
            } else if (!answered_ok(katago.send_command("komi " + cloud::Json(komi).dump(),
                                                        kCommandLimitS))) {
                failure = EngineFailure{"ai_err_no_answer", "komi"};
            } else if (!answered_ok(katago.send_command("clear_board", kCommandLimitS))) {
                failure = EngineFailure{"ai_err_no_answer", "clear_board"};
            } else if (auto replay = _ai_replay_move_history_to_katago(katago, history)) {
                failure = std::move(replay);
            } else if (!answered_ok(katago.send_command("name", kNameLimitS))) {
                failure = EngineFailure{"ai_err_name", ""};
            }
            if (!failure && !time_settings.empty() &&
                !answered_ok(katago.send_command(time_settings, kCommandLimitS))) {
                // The engine then budgets its time by its own limit alone.
                log()->warn("The engine refused '{}'", time_settings);
            }
        } catch (const KataGoStartError& e) {
            failure = EngineFailure{e.text_key(), e.text_key().empty() ? e.what() : e.detail()};
        } catch (const std::exception& e) {
            failure = EngineFailure{"", e.what()};
        }
        if (failure) {
            log()->warn("Robot engine start failed: {} {}", failure->key, failure->detail);
            katago.stop();
            back([this, game, failed = *failure] {
                if (game == _ai_game_serial && _ai_mode) _ai_init_failed(failed);
            });
            return;
        }
        back([this, game] {
            if (game == _ai_game_serial) _ai_on_katago_ready();
        });
    });
}

std::optional<App::EngineFailure> App::_ai_replay_move_history_to_katago(KataGoGTP& engine,
                                                                         const MoveHistory& moves) {
    for (const MoveRecord& record : moves) {
        std::string vertex;
        if (record.action == MoveAction::Pass) {
            vertex = "pass";
        } else if (record.action == MoveAction::Move) {
            vertex = coords_to_gtp_vertex(record.x, record.y);
        } else {
            continue;
        }
        const auto answer = engine.send_command("play " + colour_text(record.player) + " " + vertex,
                                                kCommandLimitS);
        const std::string_view head = answer ? trim_ascii(*answer) : std::string_view();
        if (!answer || head.empty() || (head.front() != '=' && head.front() != '?')) {
            return EngineFailure{"ai_err_replay",
                                 "action=" + std::string(to_text(record.action)) + " resp='" +
                                     (answer ? *answer : std::string("no answer")) + "'"};
        }
    }
    return std::nullopt;
}

void App::_ai_on_katago_ready() {
    if (!_ai_mode || !go_board || !_ai_worker) return;
    _ai_katago = _ai_worker.get();
    go_board->set_katago_tune_timer_hold(false);
    log()->info("Robot engine ready");
    _ai_play_on();
}

void App::_ai_play_on() {
    if (!_ai_mode || !go_board || !_ai_katago) return;
    // Until the server has the game again the board stays blocked and the clocks stand: what
    // is played meanwhile could not reach its copy of the game.
    if (_awaiting_resume) return;
    go_board->set_robot_katago_init_blocking(false);
    go_board->_start_timer();
    if (!_ai_color || go_board->game.game_over || go_board->game.current_player != *_ai_color) {
        return;
    }
    if (auto held = std::exchange(_ai_held_answer, std::nullopt);
        held && held->first == go_board->game.move_history.size()) {
        _ai_apply_move(held->second);
        return;
    }
    // A genmove still on its way answers for this very position.
    if (_ai_thinking) return;
    _ai_move_job.cancel();
    _ai_move_job = after(kRobotMoveDelayMs, [this] { _ai_make_move(); });
}

std::string App::_engine_failure_text(const EngineFailure& failure) {
    return L("ai_start_failed", failure.key.empty()      ? failure.detail
                                : failure.detail.empty() ? L(failure.key)
                                                         : L(failure.key, failure.detail));
}

void App::_ai_init_failed(const EngineFailure& failure) {
    if (go_board) {
        go_board->set_katago_tune_timer_hold(false);
        go_board->set_robot_katago_init_blocking(false);
    }
    // The game ends without a result: the user did not leave it, the engine failed. A server
    // out of reach hears it when the game is given back.
    if (_ai_mode && !_ai_end_told) {
        _ai_end_told = true;
        if (cloud_connected()) {
            send_cloud_message(cloud::game_abort("engine_failed"));
        } else {
            _ai_unsent_end = cloud::game_abort("engine_failed");
        }
    }
    // The board no longer waits for the game to come back.
    _awaiting_resume = false;
    _resume_check_due = false;
    _resume_give_up_job.cancel();
    show_error(root, QString::fromStdString(L("ai_error_title")),
               QString::fromStdString(_engine_failure_text(failure)));
    if (go_board) {
        go_board->end_network_game();
        // Nobody's result: the board must not count, record or rate the game as the user's.
        go_board->_own_result_pending = false;
        _show_title([this] { return user_title_text(); });
    } else {
        _ai_cleanup();
    }
}

// ---- The robot's turn --------------------------------------------------------------------------

void App::_ai_send_time_left() {
    if (!_ai_katago || !go_board) return;
    const std::pair<const char*, const std::optional<GameClock>*> sides[] = {
        {"B", &go_board->timer_black}, {"W", &go_board->timer_white}};
    for (const auto& [colour, timer] : sides) {
        if (!*timer) continue;
        const ClockState state = clock_state(**timer);
        // In byoyomi the time applies to one stone, in main time to none: 25 s left in a period
        // give "time_left B 25 1", 300 s of main time "time_left B 300 0".
        const std::string command = state.in_byoyomi
                                        ? time_left_command(colour, state.byo_remaining, 1)
                                        : time_left_command(colour, state.remaining, 0);
        // The command text is finished before it is posted, so the worker does not read the clocks
        // while the UI changes them.
        _ai_katago->post([command](KataGoGTP& engine) {
            if (!engine.send_command(command, kCommandLimitS)) {
                log()->debug("No answer to {}", command);
            }
        });
    }
}

void App::_ai_make_move() {
    if (!_ai_mode || !go_board || !_ai_katago || go_board->game.game_over || !_ai_color) return;
    GoBoard& board = *go_board;
    // One search at a time: the one on its way answers for this position.
    if (board.game.current_player != *_ai_color || _ai_thinking) return;
    _ai_send_time_left();
    const std::size_t moves = board.game.move_history.size();
    // The win-rate search's best move counts only when it was found for this very position.
    const bool pass_now = board._katago_best_move && board._katago_best_move_moves == moves &&
                          lower_trimmed(*board._katago_best_move) == "pass";
    const int game = _ai_game_serial;
    auto back = ui_poster();
    _ai_thinking = true;
    _ai_katago->post(
        [back, this, game, moves, pass_now, colour = colour_text(*_ai_color)](KataGoGTP& engine) {
            std::optional<std::string> answer;
            std::optional<EngineFailure> failure;
            if (pass_now) {
                answer = "pass";
            } else {
                try {
                    answer = engine.genmove(colour);
                    if (!answer || answer->empty()) {
                        failure = EngineFailure{"ai_err_genmove", ""};
                    } else if (!playable_answer(*answer)) {
                        log()->warn("The engine answered genmove with '{}'", *answer);
                        failure = EngineFailure{"ai_err_generation", ""};
                    }
                } catch (const std::exception& e) {
                    log()->warn("genmove failed: {}", e.what());
                    failure = EngineFailure{"ai_err_generation", ""};
                }
            }
            back([this, game, moves, answer, failure] {
                if (game != _ai_game_serial || !_ai_mode) return;
                _ai_thinking = false;
                if (failure) return _ai_init_failed(*failure);
                if (_awaiting_resume) {
                    // Played once the server has the game again.
                    _ai_held_answer = std::make_pair(moves, *answer);
                    return;
                }
                // An answer for a position that has changed meanwhile is nobody's move.
                if (!go_board || go_board->game.move_history.size() != moves) return;
                _ai_apply_move(*answer);
            });
        });
}

void App::_ai_apply_move(const std::string& vertex) {
    if (!go_board || go_board->game.game_over || !_ai_mode || !_ai_color) return;
    GoBoard& board = *go_board;
    if (board.game.current_player != *_ai_color) return;
    const std::string answer = lower_trimmed(vertex);
    const int robot = *_ai_color;
    log()->info("Robot plays {}", answer);
    if (answer == "resign") {
        // The server hears of it before the board's end says "game_end", which on its own
        // would count as the user leaving; `from` names the robot, since this connection is
        // the user's.
        nlohmann::json resignation = cloud::resign();
        resignation["from"] = board.opponent_name();
        _ai_relay(resignation);
        board.handle_network_resign(robot);
        _ai_cleanup();
        return;
    }
    if (answer == "pass") {
        _ai_relay(board.timer_black && board.timer_white
                      ? cloud::pass(clocks_after_turn(board, robot))
                      : cloud::pass());
        board.handle_network_pass();
        if (board.game.game_over) _ai_cleanup();
        return;
    }
    const GtpVertex point = gtp_vertex_to_coords(answer);
    if (point.kind != MoveAction::Move || point.x < 0 || point.y < 0) return;
    const std::size_t before = board.game.move_history.size();
    board.handle_network_move(point.x, point.y);
    if (board.game.move_history.size() == before) {
        log()->warn("The board refused the robot's move {}", answer);
        return;
    }
    _ai_relay(cloud::move(point.x, point.y));
}

// ---- The user's turn ---------------------------------------------------------------------------

void App::_ai_handle_user_move(const nlohmann::json& msg, int retry_count) {
    if (!_ai_mode) return;
    if (!_ai_katago) {
        if (retry_count >= kEngineWaitTries) {
            _ai_init_failed(EngineFailure{"ai_err_wait", ""});
            return;
        }
        const int game = _ai_game_serial;
        _ai_wait_job = after(kEngineWaitStepMs, [this, msg, retry_count, game] {
            if (game == _ai_game_serial) _ai_handle_user_move(msg, retry_count + 1);
        });
        return;
    }
    const std::string type = cloud::message_type(msg);
    const std::string colour = _ai_color == WHITE ? "B" : "W";
    std::string vertex;
    if (type == "move") {
        vertex = coords_to_gtp_vertex(msg.value("x", 0), msg.value("y", 0));
    } else if (type == "pass") {
        vertex = "pass";
    } else if (type == "resign") {
        _ai_cleanup();
        return;
    } else {
        return;
    }
    _ai_katago->post([command = "play " + colour + " " + vertex](KataGoGTP& engine) {
        if (!engine.send_command(command, kCommandLimitS)) log()->debug("No answer to {}", command);
    });
    if (go_board && go_board->game.game_over) {
        _ai_cleanup();
        return;
    }
    _ai_move_job.cancel();
    _ai_move_job = after(kRobotMoveDelayMs, [this] { _ai_make_move(); });
}

// ---- Relaying ----------------------------------------------------------------------------------

void App::_relay_to_peer(const nlohmann::json& message) {
    // The message is copied because "clk" is set in it. An entry already there is replaced when
    // both clocks exist; otherwise the message goes out as it came.
    nlohmann::json copy = message;
    if (go_board && go_board->timer_black && go_board->timer_white) {
        copy["clk"] = cloud::clock_snapshot(clock_state(*go_board->timer_black),
                                            clock_state(*go_board->timer_white));
    }
    if (_cloud_mode && _cloud_client) send_cloud_message(copy);
}

void App::_ai_relay(const nlohmann::json& message) {
    nlohmann::json copy = message;
    if (!copy.contains("clk") && go_board && go_board->timer_black && go_board->timer_white) {
        copy["clk"] = cloud::clock_snapshot(clock_state(*go_board->timer_black),
                                            clock_state(*go_board->timer_white));
    }
    _ai_sent.push_back(copy);
    if (_cloud_mode && _cloud_client) send_cloud_message(copy);
}

// The empty object is only a placeholder: _relay_to_peer fills in the board's two clocks.
void App::_broadcast_clock_tick() {
    if (_is_local_sim()) _relay_to_peer(cloud::clock(nlohmann::json::object()));
}

// ---- The end -----------------------------------------------------------------------------------

void App::_ai_cleanup() {
    const bool was_ai = _ai_mode;
    // Tournament mode stays: it lasts until the tournament is over for the user.
    if (go_board) {
        go_board->set_katago_tune_timer_hold(false);
        if (go_board->_robot_katago_init_blocked()) go_board->set_robot_katago_init_blocking(false);
    }
    _ai_move_job.cancel();
    _ai_wait_job.cancel();
    _ai_thinking = false;
    _ai_held_answer.reset();
    if (_ai_worker) _ai_worker->close();
    _ai_worker.reset();
    _ai_katago = nullptr;
    if (was_ai) {
        log()->info("Robot game ended");
        _ai_report_end();
    }
    _ai_mode = false;
}

void App::_ai_report_end() {
    if (!_ai_mode || _ai_end_told) return;
    _ai_end_told = true;
    // A game lost on time: the server judges it by the clocks it last heard.
    if (go_board && go_board->timer_black && go_board->timer_white &&
        (is_expired(*go_board->timer_black) || is_expired(*go_board->timer_white))) {
        _relay_to_peer(cloud::clock({}));
    }
    if (cloud_connected()) {
        send_cloud_message(cloud::game_end());
    } else {
        _ai_unsent_end = cloud::game_end();
    }
}

}  // namespace jorvo
