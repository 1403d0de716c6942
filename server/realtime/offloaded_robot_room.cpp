/*
 * Runs a game against a robot whose moves come from the user's own client, with the server's
 * engine as the fallback. offloaded_ says which of the two plays the robot now, held_ keeps the
 * clocks stopped until one of them is ready, and taken_for_absence_ marks a robot the client may
 * get back. After a move of the user, robot_turn either starts the wait for the client or asks the
 * engine. A wait that runs out leads to take_over, and bot_ready after an absence to hand_back.
 * Engine answers arrive later in engine_answered, which checks that they still fit the game.
 */
#include "realtime/offloaded_robot_room.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "core/gtp_vertex.h"
#include "logs/server_log.h"
#include "net/cloud_messages.h"
#include "realtime/robot_engine.h"
#include "realtime/robot_messages.h"
#include "realtime/running_game_state.h"

namespace jorvo::server::realtime {

namespace cloud = jorvo::net::cloud;

namespace {

auto& log() {
    static auto channel = server_channel("server.robots");
    return channel;
}

std::shared_ptr<const std::string> text_frame(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

double in_seconds(std::chrono::milliseconds limit) {
    return static_cast<double>(limit.count()) / 1000.0;
}

}  // namespace

OffloadedRobotRoom::OffloadedRobotRoom(Hub& hub, int number, Seat black, Seat white,
                                       MatchSettings settings, RobotGameState robot,
                                       OffloadSettings limits, std::weak_ptr<RobotEngine> engine)
    : GameRoom(hub, number, std::move(black), std::move(white), std::move(settings)),
      robot_(std::move(robot)),
      limits_(limits),
      engine_(std::move(engine)) {}

void OffloadedRobotRoom::start() {
    log()->info("Robot game {} started: {} (black) against {} (white), the robot offloaded to {}",
                number_, black_.handle, white_.handle, user().handle);
    keep_state();
    // The clocks start once the user's client has its engine running.
    wait_timer_ = std::make_unique<HubTimer>(own_loop());
    // Until bot_ready or this limit, held_ makes handle_move and handle_pass refuse the players'
    // moves, so nobody loses time to an engine that is still getting ready.
    start_timer(*wait_timer_, limits_.ready_limit, [](GameRoom& room) {
        auto& self = static_cast<OffloadedRobotRoom&>(room);
        self.take_over(
            fmt::format("no bot_ready within {} s", in_seconds(self.limits_.ready_limit)), true);
    });
}

Json OffloadedRobotRoom::kept_extra() const {
    auto extra = kept_robot(robot_);
    // carry_on reads this flag back to learn whether the robot may go to the user's client again.
    extra["returns_to_user"] = returns_to_user();
    return extra;
}

void OffloadedRobotRoom::carry_on(const RunningGameState& state) {
    // Made before anything else, because the code that starts or cancels a wait uses wait_timer_
    // without a null test.
    wait_timer_ = std::make_unique<HubTimer>(own_loop());
    if (restore_position(state)) return;
    // The server holds the robot until the user is back; whether it goes back to the user's
    // client then is as it was.
    offloaded_ = false;
    taken_for_absence_ = state.extra.value("returns_to_user", false);
    // The clocks stay stopped until the user is back and it is settled who plays the robot, so the
    // absence costs neither side any time.
    held_ = true;
    waiting_for_user_ = true;
    give_back_to_players_online();
    const auto* member = hub_.member(user().handle);
    if (!member || !member->peer) {
        GameRoom::player_disconnected(user().handle);
    } else {
        user_back();
    }
}

void OffloadedRobotRoom::player_returned(const std::string& handle) {
    GameRoom::player_returned(handle);
    // waiting_for_user_ comes from carry_on. In a game that kept running, a returning user's
    // client gets the robot back through bot_ready instead.
    if (handle == user().handle && waiting_for_user_ && !finished()) user_back();
}

void OffloadedRobotRoom::user_back() {
    waiting_for_user_ = false;
    if (!taken_for_absence_) {
        // The server plays the robot for good: the game goes on at once.
        start_clocks();
        return robot_turn();
    }
    // The user's client gets ready to play the robot again ("bot_ready", see hand_back); one
    // that does not leaves the robot to the server, as at the start of the game.
    start_timer(*wait_timer_, limits_.ready_limit, [](GameRoom& room) {
        auto& self = static_cast<OffloadedRobotRoom&>(room);
        // hand_back may have come first; it starts the clocks and so clears held_, which leaves
        // nothing to do here.
        if (self.finished() || !self.held_) return;
        log()->info("Robot game {}: no bot_ready within {} s; the server plays the robot",
                    self.number_, in_seconds(self.limits_.ready_limit));
        self.taken_for_absence_ = false;
        self.start_clocks();
        self.robot_turn();
    });
}

std::shared_ptr<GameRoom> rebuild_offloaded_robot_room(Hub& hub, int number, Seat black, Seat white,
                                                       const RunningGameState& state,
                                                       OffloadSettings limits,
                                                       std::weak_ptr<RobotEngine> engine) {
    auto robot = read_kept_robot(state.extra);
    // Nullptr tells the caller that this state is not one of an offloaded robot game. Position and
    // clocks are not restored here; that is left to carry_on.
    if (!robot || !robot->offloaded) return nullptr;
    return std::make_shared<OffloadedRobotRoom>(hub, number, std::move(black), std::move(white),
                                                state.settings, std::move(*robot), limits,
                                                std::move(engine));
}

void OffloadedRobotRoom::start_clocks() {
    held_ = false;
    // The current turn counts from now, so the time spent waiting for an engine is not part of it.
    turn_began_ = std::chrono::steady_clock::now();
    schedule_tick();
}

void OffloadedRobotRoom::handle_move(const std::string& from, const Json& message) {
    if (held_ && !finished() && color_of(from)) {
        return refuse(from, fmt::format("move before the robot of game {} is ready", number_));
    }
    // GameRoom::handle_move gives no result back, so a changed history length is the sign that the
    // move was accepted. After a refused move the robot is not asked.
    const auto before = game_.move_history.size();
    GameRoom::handle_move(from, message);
    if (!finished() && game_.move_history.size() != before) robot_turn();
}

void OffloadedRobotRoom::handle_pass(const std::string& from, const Json& message) {
    if (held_ && !finished() && color_of(from)) {
        return refuse(from, fmt::format("pass before the robot of game {} is ready", number_));
    }
    const auto before = game_.move_history.size();
    GameRoom::handle_pass(from, message);
    if (!finished() && game_.move_history.size() != before) robot_turn();
}

void OffloadedRobotRoom::player_disconnected(const std::string& handle) {
    GameRoom::player_disconnected(handle);
    if (handle != user().handle || !offloaded_ || finished()) return;
    take_over("the user's connection was lost", false);
    taken_for_absence_ = true;
}

std::optional<Json> OffloadedRobotRoom::resume_for(const std::string& handle) const {
    auto resume = GameRoom::resume_for(handle);
    // The robot's strength goes to the user alone, and just while the client may play the robot
    // again.
    if (resume && handle == user().handle && returns_to_user()) {
        add_robot_terms(*resume, robot_.strength, true);
    }
    return resume;
}

void OffloadedRobotRoom::handle_abort(const std::string& from, const std::string& reason) {
    if (from != user().handle) {
        return refuse(from, fmt::format("game_abort in game {} of others", number_));
    }
    if (finished()) return;
    if (!returns_to_user()) {
        // The server plays the robot for good: the user's engine has no part in the game.
        return refuse(from,
                      fmt::format("game_abort in game {}, whose robot the server plays", number_));
    }
    // An engine failure counts for neither side: the game ends as aborted, without a result. The
    // clock is stopped before the notices go out.
    stop_clock();
    notify_observers(Json{{"type", "game_aborted"}, {"reason", reason}});
    log()->info("Robot game {} ended without a result: {}'s engine failed ({})", number_,
                user().handle, reason);
    finish(GameEnding::Aborted, {});
}

void OffloadedRobotRoom::handle_robot_message(const std::string& from, const std::string& type,
                                              const Json& message) {
    if (type == "bot_ready") {
        robot_ready(from);
    } else if (type == "bot_move") {
        robot_move(from, message);
    } else if (type == "bot_pass") {
        robot_pass(from);
    }
}

void OffloadedRobotRoom::robot_ready(const std::string& from) {
    if (from != user().handle) {
        return refuse(from, fmt::format("bot_ready for the robot of game {} of others", number_));
    }
    if (finished()) return;
    // While the server plays, bot_ready either claims the robot back after an absence or comes
    // after a takeover for good. Further down, held_ tells the first bot_ready, which starts the
    // clocks, from a repeated one, which is refused.
    if (!offloaded_) {
        if (taken_for_absence_) return hand_back(from);
        return;  // a client that got ready too late: nothing to do
    }
    if (!held_) return refuse(from, fmt::format("bot_ready again in game {}", number_));
    wait_timer_->cancel();
    log()->info("Robot game {}: {} is ready to play the robot; the clocks start", number_, from);
    start_clocks();
    if (game_.current_player == robot_.robot_color) robot_turn();
}

bool OffloadedRobotRoom::may_speak_for_robot(const std::string& from, const std::string& what) {
    if (from != user().handle) {
        refuse(from, fmt::format("{} for the robot of game {} of others", what, number_));
        return false;
    }
    if (finished()) {
        refuse(from, fmt::format("{} after the end of game {}", what, number_));
        return false;
    }
    if (!offloaded_) {
        // The client may not have heard of the takeover yet: no fault of its own.
        log()->info("Robot game {}: {} from {} after the server took the robot over ignored",
                    number_, what, from);
        return false;
    }
    if (held_) {
        refuse(from, fmt::format("{} before bot_ready in game {}", what, number_));
        return false;
    }
    if (game_.current_player != robot_.robot_color) {
        refuse(from, fmt::format("{} out of the robot's turn in game {}", what, number_));
        return false;
    }
    return true;
}

void OffloadedRobotRoom::robot_move(const std::string& from, const Json& message) {
    if (!may_speak_for_robot(from, "bot_move")) return;
    // The arrival time is taken before the move is read and checked. If the robot's time is up by
    // then, the move is not played, however good it is.
    const auto at = std::chrono::steady_clock::now();
    if (time_ran_out(at)) return;
    const auto point = cloud::read_board_point(message);
    if (!point) {
        return refuse(from, fmt::format("bot_move without a board point in game {}", number_));
    }
    // place_stone both tests and plays the move. After an illegal one the wait timer runs on, so
    // the client may try again until the move limit brings the takeover.
    if (!game_.place_stone(point->x, point->y).ok) {
        return refuse(
            from, fmt::format("illegal bot_move ({}, {}) in game {}", point->x, point->y, number_));
    }
    charge_move(robot_.robot_color, at);
    wait_timer_->cancel();
    // The clock text is made after the charge, so the message carries the clocks as they stand
    // after the move.
    send_to_both("move", text_frame(cloud::relayed_move_text(point->x, point->y, clock_text())));
}

void OffloadedRobotRoom::robot_pass(const std::string& from) {
    if (!may_speak_for_robot(from, "bot_pass")) return;
    if (time_ran_out(std::chrono::steady_clock::now())) return;
    play_robot_pass();
}

// Expects the stone on the board already, as engine_answered places it; play_robot_pass makes the
// pass itself.
void OffloadedRobotRoom::play_robot_stone(int x, int y) {
    charge_move(robot_.robot_color, std::chrono::steady_clock::now());
    send_to_both("move", text_frame(cloud::relayed_move_text(x, y, clock_text())));
}

void OffloadedRobotRoom::play_robot_pass() {
    game_.pass_turn();
    charge_move(robot_.robot_color, std::chrono::steady_clock::now());
    wait_timer_->cancel();
    send_to_both("pass", text_frame(cloud::relayed_pass_text(clock_text())));
    if (game_.game_over) {
        send_to_both(cloud::game_end_notice(clock_snapshot()));
        log()->info("Robot game {} ended by two passes", number_);
        finish(GameEnding::Passes, {});
    }
}

void OffloadedRobotRoom::robot_turn() {
    if (finished() || game_.current_player != robot_.robot_color) return;
    if (!offloaded_) return ask_engine();
    start_timer(*wait_timer_, limits_.move_limit, [](GameRoom& room) {
        auto& self = static_cast<OffloadedRobotRoom&>(room);
        self.take_over(
            fmt::format("no robot move within {} s", in_seconds(self.limits_.move_limit)), true);
    });
}

void OffloadedRobotRoom::take_over(const std::string& why, bool tell_user) {
    // A limit and a lost connection can both ask for the takeover; the later one finds offloaded_
    // false and changes nothing.
    if (!offloaded_ || finished()) return;
    // Cleared before ask_engine, which may call engine_answered at once, and that drops answers
    // while offloaded_ is set.
    offloaded_ = false;
    wait_timer_->cancel();
    log()->info("Robot game {}: the server plays {} from now on ({})", number_, robot().handle,
                why);
    if (tell_user) send_to(other_color(robot_.robot_color), Json{{"type", "offload_takeover"}});
    // The clocks start before the engine is asked, so that the turn has its starting moment even
    // when the answer is immediate.
    if (held_) start_clocks();
    if (game_.current_player == robot_.robot_color) ask_engine();
    keep_state();
}

void OffloadedRobotRoom::hand_back(const std::string& from) {
    offloaded_ = true;
    taken_for_absence_ = false;
    wait_timer_->cancel();
    // A search of the server's engine still on its way is dropped when it answers.
    log()->info("Robot game {}: {} is back and plays the robot again", number_, from);
    // held_ is still set when the game was carried on from a kept state; in a game that went on
    // during the absence the clocks are running already.
    if (held_) start_clocks();
    robot_turn();
    keep_state();
}

void OffloadedRobotRoom::ask_engine() {
    if (engine_asked_ || finished()) return;
    // The number of moves marks the position asked about: an answer for 10 moves that arrives when
    // the game has 12 is dropped by engine_answered.
    const auto moves_then = game_.move_history.size();
    auto engine = engine_.lock();
    RobotSearch search{game_.move_history, settings_.komi, robot_.strength.visits,
                       robot_.strength.human_profile, nullptr};
    // The weak pointer keeps a pending search from holding on to a room that is gone. The answer
    // enters through run instead of touching the room from wherever the engine calls.
    search.deliver = [weak = weak_from_this(), moves_then](std::optional<std::string> move) {
        auto room = weak.lock();
        if (!room) return;
        room->run([moves_then, move = std::move(move)](GameRoom& r) {
            static_cast<OffloadedRobotRoom&>(r).engine_answered(moves_then, move);
        });
    };
    engine_asked_ = engine && engine->request(std::move(search));
    // With the engine gone or the request turned down, the missing move is dealt with right away.
    if (!engine_asked_) engine_answered(moves_then, std::nullopt);
}

void OffloadedRobotRoom::engine_answered(std::size_t moves_then, std::optional<std::string> move) {
    engine_asked_ = false;
    if (finished() || offloaded_ || game_.move_history.size() != moves_then ||
        game_.current_player != robot_.robot_color) {
        return;
    }
    if (time_ran_out(std::chrono::steady_clock::now())) return;
    if (move) {
        const auto vertex = gtp_vertex_to_coords(*move);
        // The kind is tested before place_stone, so an answer that is no stone does not touch the
        // board. Whatever is neither a legal stone nor a pass, an occupied point for example,
        // becomes a pass with a warning, which completes the robot's turn and lets the game go on.
        if (vertex.kind == MoveAction::Move && game_.place_stone(vertex.x, vertex.y).ok) {
            return play_robot_stone(vertex.x, vertex.y);
        }
        if (vertex.kind == MoveAction::Pass) return play_robot_pass();
        log()->warn("Robot game {}: the engine's move \"{}\" cannot be played; {} passes", number_,
                    *move, robot().handle);
        return play_robot_pass();
    }
    // A game that waited for an engine that never answers would wait forever.
    log()->warn("Robot game {}: no engine gave {} a move; it passes", number_, robot().handle);
    play_robot_pass();
}

}  // namespace jorvo::server::realtime
