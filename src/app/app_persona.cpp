// App: a robot account's own games. When the server marks the logged-in account as a robot, its
// games are ordinary server games in which this client's analysis engine chooses the account's
// moves at the strength each match message names, and plays them through the board as a user's
// would be. The engine is started at the first game and kept for the program's run.

#include <algorithm>
#include <cctype>
#include <exception>

#include "app/app.h"
#include "base/background_work.h"
#include "base/log.h"
#include "core/constants.h"
#include "core/gtp_vertex.h"
#include "engine/katago_analysis.h"
#include "ui/board/go_board.h"

namespace jorvo {

namespace {

// Finds and plays one move at a time: _persona_solo_play checks that the board waits for this
// account, a background worker searches, and _persona_solo_apply takes the posted answer to the
// board. The worker gets copies of the moves and conditions, so flags, counters and board stay
// with the posted and timed steps. A game number ties each answer to the game it was asked for,
// and a busy flag holds back a second search. _persona_solo_start has to come first, as it sets
// the conditions and boots the engine; _persona_solo_stop cancels the timers and lets the engine
// go.
auto log() {
    return logging::channel("app.persona");
}

constexpr int kSecondAttemptMs = 1500;
// The warning in _persona_solo_apply spells this wait out as 3s, so the two have to change
// together.
constexpr int kRetryMs = 3000;
// Five empty answers in a row each bring another search; the sixth raises the counter to 6, past
// this limit, and ends the asking.
constexpr int kMaxRetries = 5;
constexpr double kSearchLimitS = 20;
constexpr int kDefaultVisits = 50;
constexpr double kDefaultLambda = 100000000;

const char* yes_no(bool value) {
    return value ? "True" : "False";
}

// Every value but BLACK reads as "white", so an unset colour has to be caught by the caller, as
// _persona_solo_play does with "none".
const char* colour_word(int colour) {
    return colour == BLACK ? "black" : "white";
}

std::string lowered(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for most negative values,
    // which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

void App::_persona_solo_start(const std::optional<std::string>& profile,
                              const std::optional<int>& visits,
                              const std::optional<double>& lambda) {
    _persona_solo = true;
    // A search of the last game may still run: its answer is no longer wanted.
    ++_persona_solo_game;
    // The old search cannot clear this flag, because _persona_solo_apply drops its answer by game
    // number first. Left set, it would make the new game skip its turns as still searching.
    _persona_solo_busy = false;
    _persona_solo_retries = 0;
    _persona_solo_profile = profile.value_or("");
    // A missing, zero or negative count becomes the default: 0 gives 50, while 1 stays 1.
    _persona_solo_visits = visits && *visits > 0 ? *visits : kDefaultVisits;
    _persona_solo_lambda = lambda.value_or(kDefaultLambda);
    log()->info("[botdiag] solo start profile={} visits={} lambda={}", _persona_solo_profile,
                _persona_solo_visits, _persona_solo_lambda);
    _persona_solo_boot();
}

void App::_persona_solo_boot() {
    auto play_soon = [this] {
        // Both attempts may run. If the first has started a search, the second normally finds the
        // busy flag set or the turn gone, and skips.
        _persona_solo_job = after(0, [this] { _persona_solo_play(); });
        // For a board that was not ready for the first attempt.
        _persona_solo_second_job = after(kSecondAttemptMs, [this] { _persona_solo_play(); });
    };
    if (_persona_solo_engine) return play_soon();
    if (_persona_solo_booting) return;  // the running boot plays when it is done
    _persona_solo_booting = true;
    auto back = ui_poster();
    const bool started = run_in_background([back, this, play_soon] {
        // Shared ownership lets a running search keep the engine object alive after
        // _persona_solo_stop has dropped the member.
        auto engine = std::make_shared<KataGoAnalysisEngine>();
        try {
            engine->start();
        } catch (const std::exception& e) {
            log()->warn("[botdiag] solo engine failed to start ({})", e.what());
            // The empty pointer carries the failure to the posted step, which still calls
            // play_soon; _persona_solo_play then logs that there is no engine.
            engine.reset();
        }
        back([this, engine, play_soon] {
            // Cleared after a failure too, so that the next game's start can boot again.
            _persona_solo_booting = false;
            if (engine) _persona_solo_engine = engine;
            play_soon();
        });
    });
    if (!started) {
        // Without a worker the posted step never comes, so the flag has to be cleared here.
        _persona_solo_booting = false;
        log()->warn("[botdiag] solo engine failed to start");
    }
}

// Each failed check logs its reason and returns, so timers and retries may call this at a wrong
// moment without starting a search.
void App::_persona_solo_play() {
    if (!_persona_bot_mode || !_persona_solo) {
        log()->info("[botdiag] solo skip: bot_mode={} solo={}", yes_no(_persona_bot_mode),
                    yes_no(_persona_solo));
        return;
    }
    if (!go_board) {
        log()->info("[botdiag] solo skip: no board");
        return;
    }
    const GoBoard& board = *go_board;
    if (board.game.game_over) {
        log()->info("[botdiag] solo skip: game over");
        return;
    }
    if (!board.net_mode) {
        log()->info("[botdiag] solo skip: not a net game");
        return;
    }
    if (!board.my_color || *board.my_color != board.game.current_player) {
        log()->info("[botdiag] solo skip: not our turn (mine={} now={})",
                    board.my_color ? colour_word(*board.my_color) : "none",
                    colour_word(board.game.current_player));
        return;
    }
    if (_persona_solo_busy) {
        log()->info("[botdiag] solo skip: still searching");
        return;
    }
    if (!_persona_solo_engine) {
        log()->warn(
            "[botdiag] solo skip: no engine - it never started, so this robot will not play at "
            "all");
        return;
    }
    // Set before the launch, so that a second call during the search stops at the check above.
    _persona_solo_busy = true;
    auto back = ui_poster();
    // The captures copy the move history and conditions, since the board may change while the
    // search runs.
    const bool started = run_in_background(
        [back, this, engine = _persona_solo_engine, history = board.game.move_history,
         komi = board._komi, profile = _persona_solo_profile, visits = _persona_solo_visits,
         game = _persona_solo_game] {
            auto move = _persona_solo_worker(*engine, history, komi, profile, visits);
            back([this, game, move] { _persona_solo_apply(game, move); });
        });
    // No worker means no call of _persona_solo_apply, which would otherwise clear the flag.
    if (!started) _persona_solo_busy = false;
}

// Runs in the background. A std::exception from the engine becomes an empty answer, so the caller
// still posts a result and the busy flag is freed.
std::optional<std::string> App::_persona_solo_worker(KataGoAnalysisEngine& engine,
                                                     const MoveHistory& history, double komi,
                                                     const std::string& profile, int visits) {
    std::optional<std::string> move;
    try {
        move = engine.best_move(history, komi, BOARD_SIZE, "chinese", profile, visits,
                                kSearchLimitS, false);
    } catch (const std::exception& e) {
        log()->warn("[botdiag] solo search failed: {}", e.what());
    }
    log()->info("[botdiag] solo move={} moves={}", move ? "'" + *move + "'" : std::string("None"),
                history.size());
    return move;
}

void App::_persona_solo_apply(int game, const std::optional<std::string>& move) {
    if (game != _persona_solo_game) {
        // The search of a game that has ended: the current game's search is its own.
        log()->info("[botdiag] solo answer of an earlier game dropped: {}", move.value_or("none"));
        return;
    }
    // Comes after the game number check: a late answer of an earlier game must not free the flag
    // held by the current search.
    _persona_solo_busy = false;
    if (!go_board || go_board->game.game_over) return;
    GoBoard& board = *go_board;
    if (!move) {
        ++_persona_solo_retries;
        if (_persona_solo_retries <= kMaxRetries) {
            log()->warn("[botdiag] solo no move (attempt {}) - asking again in 3s",
                        _persona_solo_retries);
            // Going through _persona_solo_play checks the game and the turn again after the wait.
            _persona_solo_job = after(kRetryMs, [this] { _persona_solo_play(); });
        } else {
            log()->warn(
                "[botdiag] solo gave up after {} attempts - this machine cannot search at {} "
                "visits",
                _persona_solo_retries, _persona_solo_visits);
        }
        return;
    }
    // Any answer with text ends the run of failures, even one that proves unplayable below.
    _persona_solo_retries = 0;
    // The position may have moved on during the search, so the turn is checked again before
    // anything is played.
    if (!board.my_color || *board.my_color != board.game.current_player) return;
    // Lower case serves the two word checks, so "PASS" equals "pass"; the vertex is parsed from
    // the original text.
    const std::string word = lowered(*move);
    if (word == "pass") return board._pass_turn();
    if (word == "resign") return;  // a robot account plays its games out
    const GtpVertex point = gtp_vertex_to_coords(*move);
    // Valid coordinates run from 0 to BOARD_SIZE - 1; an x equal to BOARD_SIZE goes to the
    // warning.
    if (point.kind == MoveAction::Move && point.x >= 0 && point.y >= 0 && point.x < BOARD_SIZE &&
        point.y < BOARD_SIZE) {
        board.play_point(point.x, point.y);
    } else {
        log()->warn("[botdiag] solo move '{}' is no point of the board", *move);
    }
}

void App::_persona_solo_stop() {
    _persona_solo_job.cancel();
    _persona_solo_second_job.cancel();
    // The move empties the member, so a second stop returns at the next line and a later
    // _persona_solo_play finds no engine.
    auto engine = std::move(_persona_solo_engine);
    if (!engine) return;
    try {
        engine->stop();
    } catch (const std::exception& e) {
        log()->debug("Stopping the robot account's engine: {}", e.what());
    }
}

}  // namespace jorvo
