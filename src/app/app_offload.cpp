// App: offloaded robot games. The server pairs the user with a robot as an ordinary server game
// (its clocks, its judgement) and asks this client to compute the robot's moves with its
// analysis engine: the client says "bot_ready" once the engine runs, and on each robot turn
// submits "bot_move"/"bot_pass", which the server applies and echoes to both sides as ordinary
// moves. The robot answers after a human-like pause. Should the client go, the server's own
// engine plays the robot until the client is back and ready again; should it be too slow, the
// server keeps the robot ("offload_takeover"). An engine that fails ends the game without a
// result ("game_abort").
//
// JORVO_OFFLOAD_PAUSE_MS ("low-high" in milliseconds, read once) replaces the pause's range of
// 1000-7000 ms; tests shorten it with it.

#include <QString>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>

#include "app/app.h"
#include "base/background_work.h"
#include "base/lang.h"
#include "base/log.h"
#include "core/constants.h"
#include "core/gtp_vertex.h"
#include "engine/katago_analysis.h"
#include "engine/katago_gtp.h"
#include "net/cloud_messages.h"
#include "ui/board/go_board.h"
#include "ui/widgets/message_box.h"

namespace jorvo {

namespace cloud = net::cloud;

namespace {

auto log() {
    return logging::channel("app.offload");
}

constexpr int kReadyDriveMs = 100;
constexpr int kAfterUserMoveMs = 150;
constexpr double kSearchLimitS = 45;
constexpr int kWarmUpVisits = 2;

struct PauseRange {
    int low_ms = 1000;
    int high_ms = 7000;
};

PauseRange read_pause_range() {
    PauseRange range;
    const char* text = std::getenv("JORVO_OFFLOAD_PAUSE_MS");
    if (!text || !*text) return range;
    int low = -1;
    int high = -1;
    if (std::sscanf(text, "%d-%d", &low, &high) == 2 && low >= 0 && high >= low) {
        range = {low, high};
    } else {
        log()->warn("JORVO_OFFLOAD_PAUSE_MS '{}' is not 'low-high' in ms; 1000-7000 kept", text);
    }
    return range;
}

// The pause a robot's move waits for at least, counted from the start of its search.
std::chrono::milliseconds offload_pause() {
    static const PauseRange range = read_pause_range();
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(range.low_ms, range.high_ms);
    return std::chrono::milliseconds(pick(random));
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

void App::_start_offload_game(int my_color, const std::string& opponent_name,
                              const std::string& opponent_rank, double opponent_elo,
                              const RobotStrength& strength) {
    if (!go_board) return;
    _start_cloud_game(my_color, opponent_name, opponent_rank, opponent_elo);
    OffloadRecord record;
    record.bot_color = other_color(my_color);
    record.visits = strength.visits > 0 ? strength.visits : 50;
    record.profile = strength.human_profile;
    record.komi = _cloud_match_settings.komi;
    record.serial = ++_offload_serial;
    _offload = record;
    log()->info("Offloaded robot game against {} (visits {}, profile '{}')", opponent_name,
                record.visits, record.profile);
    go_board->set_robot_katago_init_blocking(true, QString::fromStdString(L("ai_preparing")));
    _offload_start_engine();
}

void App::_offload_resume(const cloud::GameResume& resume) {
    if (!go_board) return;
    OffloadRecord record;
    record.bot_color = resume.you_are_black ? WHITE : BLACK;
    record.visits = resume.bot_visits > 0 ? resume.bot_visits : 50;
    record.profile = resume.bot_human_profile;
    record.komi = resume.tc.komi;
    record.serial = ++_offload_serial;
    _offload = record;
    // The server plays the robot until the engine is ready; the user plays on meanwhile.
    log()->info("Offloaded robot game against {} given back; its engine starts anew",
                resume.opponent);
    _offload_start_engine();
}

void App::_offload_start_engine() {
    auto back = ui_poster();
    const int serial = _offload->serial;
    const double komi = _offload->komi;
    const bool started = run_in_background([back, this, serial, komi] {
        auto engine = std::make_shared<KataGoAnalysisEngine>();
        std::optional<EngineFailure> failure;
        try {
            engine->start();
            if (!engine->best_move({}, komi, BOARD_SIZE, "chinese", {}, kWarmUpVisits)) {
                failure = EngineFailure{"ai_err_analysis", ""};
            }
        } catch (const KataGoStartError& e) {
            failure = EngineFailure{e.text_key(), e.text_key().empty() ? e.what() : e.detail()};
        } catch (const std::exception& e) {
            failure = EngineFailure{"", e.what()};
        }
        if (failure) {
            engine->stop();
            log()->warn("The offloaded robot's engine did not start: {} {}", failure->key,
                        failure->detail);
            back([this, serial, failed = *failure] {
                if (_offload && _offload->serial == serial) _offload_engine_failed(failed);
            });
            return;
        }
        // Dropped with the App: the engine then goes with this lambda.
        back([this, serial, engine] {
            if (!_offload || _offload->serial != serial) {
                engine->stop();
                return;
            }
            _offload->analysis = engine;
            _offload_on_ready();
        });
    });
    if (!started) _offload_engine_failed(EngineFailure{"ai_err_analysis", ""});
}

void App::_offload_engine_failed(const EngineFailure& failure) {
    if (!_offload) return;
    _offload_cleanup();
    if (!go_board) return;
    go_board->set_robot_katago_init_blocking(false);
    // Not a resignation, as "game_end" would be: the game ends without a result.
    if (cloud_connected()) send_cloud_message(cloud::game_abort("engine_failed"));
    show_error(root, QString::fromStdString(L("ai_error_title")),
               QString::fromStdString(_engine_failure_text(failure)));
    if (go_board->net_mode) {
        go_board->end_network_game();
        go_board->_own_result_pending = false;
        _show_title([this] { return user_title_text(); });
    }
}

void App::_offload_on_ready() {
    if (!_offload || !_offload->analysis || !go_board) return;
    go_board->set_robot_katago_init_blocking(false);
    // The server starts the clocks it held for the robot, or gives back a robot it played
    // while this client was away.
    if (cloud_connected()) send_cloud_message(cloud::bot_ready());
    if (!go_board->game.game_over) {
        _offload_drive_job = after(kReadyDriveMs, [this] { _offload_drive_bot(); });
    }
}

void App::_offload_drive_bot() {
    if (!_offload || !_offload->analysis || !go_board) return;
    const GoGame& game = go_board->game;
    if (game.game_over || _offload->busy || game.current_player != _offload->bot_color) return;
    _offload->busy = true;
    auto back = ui_poster();
    const int serial = _offload->serial;
    const std::size_t moves = game.move_history.size();
    const bool started = run_in_background(
        [back, this, serial, moves, engine = _offload->analysis, history = game.move_history,
         komi = _offload->komi, profile = _offload->profile, visits = _offload->visits] {
            const auto began = std::chrono::steady_clock::now();
            std::optional<std::string> move;
            try {
                move = engine->best_move(history, komi, BOARD_SIZE, "chinese", profile, visits,
                                         kSearchLimitS, true);
            } catch (const std::exception& e) {
                log()->warn("offload best_move failed: {}", e.what());
            }
            if (!move) {
                log()->warn("offload best_move failed");
                back([this, serial, engine] {
                    if (!_offload || _offload->serial != serial) return;
                    // An engine that died cannot play the rest of the game.
                    if (!engine->alive()) {
                        return _offload_engine_failed(EngineFailure{"ai_err_analysis", ""});
                    }
                    _offload_send_move({});
                });
                return;
            }
            // A person does not answer at once: the move waits out the rest of the pause.
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - began);
            const auto rest = std::max(offload_pause() - took, std::chrono::milliseconds(0));
            back([this, serial, moves, rest, vertex = *move] {
                if (!_offload || _offload->serial != serial) return;
                _offload_send_job =
                    after(static_cast<int>(rest.count()), [this, serial, moves, vertex] {
                        if (!_offload || _offload->serial != serial) return;
                        // The server played the robot meanwhile (it gave it back just now): the
                        // answer is for a position that is gone.
                        if (go_board && go_board->game.move_history.size() != moves) {
                            _offload->busy = false;
                            return _offload_drive_bot();
                        }
                        _offload_send_move(vertex);
                    });
            });
        });
    if (!started) _offload->busy = false;
}

void App::_offload_send_move(const std::string& vertex) {
    if (!_offload) return;
    _offload->busy = false;
    if (!go_board || go_board->game.game_over || !cloud_connected() || vertex.empty()) return;
    const std::string word = lowered(vertex);
    // The robot never resigns: a lost position is played out with passes.
    if (word == "pass" || word == "resign") {
        send_cloud_message(cloud::bot_pass());
        return;
    }
    const GtpVertex point = gtp_vertex_to_coords(vertex);
    if (point.kind == MoveAction::Move && point.x >= 0 && point.y >= 0) {
        send_cloud_message(cloud::bot_move(point.x, point.y));
    } else {
        log()->warn("The robot's move '{}' is no point of the board", vertex);
    }
}

void App::_offload_cleanup() {
    if (!_offload) return;
    _offload_drive_job.cancel();
    _offload_send_job.cancel();
    auto engine = std::move(_offload->analysis);
    _offload.reset();
    if (!engine) return;
    try {
        engine->stop();
    } catch (const std::exception& e) {
        log()->debug("Stopping the offloaded robot's engine: {}", e.what());
    }
}

void App::_offload_taken_over() {
    log()->info("offload takeover: server switched this game to the daemon");
    const bool preparing = _offload && !_offload->analysis;
    _offload_cleanup();
    // An engine that never got ready left the board blocked; the server plays the robot now,
    // so the user can play on.
    if (preparing && go_board && go_board->_robot_katago_init_blocked()) {
        go_board->set_robot_katago_init_blocking(false);
    }
}

}  // namespace jorvo
