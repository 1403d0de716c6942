/*
 * Applies what the user's client relays to the room's own board and clocks, passes it on to the
 * watchers and has it kept in the storage. The move, pass, resign and clock handlers check the
 * sender with from_user, adopt the clocks with take_clocks and only then notify, so a notice
 * carries the new clocks. Endings go through finish with a GameEnding and, where somebody won, a
 * result text. A lost connection sets away_grace_, which player_returned clears or
 * user_stayed_away turns into a loss. After a restart rebuild_robot_room reads back what
 * kept_robot wrote, and carry_on resumes the game.
 */
#include "realtime/robot_game_room.h"

#include <fmt/format.h>

#include "core/result_text.h"
#include "logs/server_log.h"
#include "net/cloud_messages.h"
#include "realtime/hub.h"
#include "realtime/robot_messages.h"
#include "realtime/running_game_state.h"
#include "realtime/server_record.h"

namespace jorvo::server::realtime {

namespace cloud = jorvo::net::cloud;

namespace {

auto& log() {
    static auto channel = server_channel("server.robots");
    return channel;
}

// Any value but BLACK gives BLACK, so callers must pass one of the two colours.
int other(int color) {
    return color == BLACK ? WHITE : BLACK;
}

constexpr int kLongestClockSeconds = 7 * 24 * 3600;

// Absent fields pass, as a snapshot may leave some out, but one bad field rejects the whole update
// of that colour. A remaining time of 604800 s still fits; 604801 or -1 does not.
bool plausible(const ClockStateUpdate& update) {
    auto fits = [](const std::optional<int>& value, int high) {
        return !value || (*value >= 0 && *value <= high);
    };
    return fits(update.remaining, kLongestClockSeconds) &&
           fits(update.byo_remaining, kLongestClockSeconds) && fits(update.byo_periods_left, 1000);
}

}  // namespace

RobotGameRoom::RobotGameRoom(Hub& hub, int number, Seat black, Seat white, MatchSettings settings,
                             RobotGameState robot)
    : GameRoom(hub, number, std::move(black), std::move(white), std::move(settings)),
      robot_(std::move(robot)) {}

void RobotGameRoom::start() {
    // The user's client keeps the clocks; the room only records what it reports.
    log()->info("Robot game {} started: {} (black) against {} (white)", number_, black_.handle,
                white_.handle);
    // Kept before the first move too, so that a restart this early still finds the game.
    keep_state();
}

// read_kept_robot reads these same keys and gives the game up when one is missing, so a key
// renamed here must be renamed there as well.
Json kept_robot(const RobotGameState& robot) {
    return {{"room", robot.offloaded ? "offloaded" : "robot"},
            {"robot_color", robot.robot_color},
            {"visits", robot.strength.visits},
            {"human_profile", robot.strength.human_profile},
            {"human_lambda", robot.strength.human_lambda},
            {"fallback_visits", robot.strength.fallback_visits}};
}

std::optional<RobotGameState> read_kept_robot(const Json& extra) {
    // Json::value throws on anything but an object, so this check comes first.
    if (!extra.is_object()) return std::nullopt;
    const auto room = extra.value("room", "");
    if (room != "robot" && room != "offloaded") return std::nullopt;
    RobotGameState robot;
    robot.offloaded = room == "offloaded";
    try {
        robot.robot_color = extra.at("robot_color").get<int>();
        robot.strength.visits = extra.at("visits").get<int>();
        robot.strength.human_profile = extra.at("human_profile").get<std::string>();
        robot.strength.human_lambda = extra.at("human_lambda").get<double>();
        robot.strength.fallback_visits = extra.at("fallback_visits").get<int>();
    } catch (const Json::exception&) {
        // A missing key or a value of the wrong kind discards the whole state: no robot is rebuilt
        // with half its strength filled in from defaults.
        return std::nullopt;
    }
    // seat() and other() are later called with this colour, so a stored value that is neither side
    // must not get through.
    if (robot.robot_color != BLACK && robot.robot_color != WHITE) return std::nullopt;
    return robot;
}

Json RobotGameRoom::kept_extra() const {
    return kept_robot(robot_);
}

void RobotGameRoom::carry_on(const RunningGameState& state) {
    if (restore_position(state)) return;
    give_back_to_players_online();
    // Only the user's client can go on with the game: its seat is held as after a lost
    // connection.
    const auto* member = hub_.member(user().handle);
    // A member without a peer counts as away, just like no member at all. The elapsed part of an
    // earlier grace period is not kept, so the user gets the full period again.
    if (!member || !member->peer) player_disconnected(user().handle);
}

std::shared_ptr<GameRoom> rebuild_robot_room(Hub& hub, int number, Seat black, Seat white,
                                             const RunningGameState& state) {
    auto robot = read_kept_robot(state.extra);
    // Null for an offloaded game lets the caller try the other kind of room with the same state.
    if (!robot || robot->offloaded) return nullptr;
    return std::make_shared<RobotGameRoom>(hub, number, std::move(black), std::move(white),
                                           state.settings, std::move(*robot));
}

// The common gate of the relayed messages: the sender must be the user and the game must still
// run. It refuses aloud, with `what` opening the text, whereas handle_abandon and handle_abort
// drop such messages silently.
bool RobotGameRoom::from_user(const std::string& from, const char* what) {
    if (from != user().handle) {
        refuse(from, fmt::format("{} in robot game {} of others", what, number_));
        return false;
    }
    if (finished()) {
        refuse(from, fmt::format("{} after the end of robot game {}", what, number_));
        return false;
    }
    return true;
}

// The colours are judged apart: with a good black update and a white one of -5 s, black's clock is
// adopted and white's stays as it was.
void RobotGameRoom::take_clocks(const Json& message) {
    const auto snapshot = cloud::read_clock_snapshot(message);
    if (snapshot.b && plausible(*snapshot.b)) clock_of(BLACK).adopt(*snapshot.b);
    if (snapshot.w && plausible(*snapshot.w)) clock_of(WHITE).adopt(*snapshot.w);
}

// The message's point goes on the board for whichever side is to move in game_, since the user's
// client sends both sides' stones. A refused move returns before take_clocks and so leaves the
// clocks alone as well.
void RobotGameRoom::handle_move(const std::string& from, const Json& message) {
    if (!from_user(from, "move")) return;
    const auto point = cloud::read_board_point(message);
    if (!point) {
        return refuse(from, fmt::format("move without a board point in robot game {}", number_));
    }
    if (!game_.place_stone(point->x, point->y).ok) {
        return refuse(from, fmt::format("illegal move ({}, {}) in robot game {}", point->x,
                                        point->y, number_));
    }
    take_clocks(message);
    notify_observers(cloud::relayed_move(point->x, point->y, clock_snapshot()));
    keep_state();
}

void RobotGameRoom::handle_pass(const std::string& from, const Json& message) {
    if (!from_user(from, "pass")) return;
    game_.pass_turn();
    take_clocks(message);
    keep_state();
    notify_observers(cloud::relayed_pass(clock_snapshot()));
    // The first pass merely changes the turn; when the second sets game_over, the watchers have
    // already received the pass itself. The result text stays empty, as nothing is counted here.
    if (game_.game_over) {
        notify_observers(cloud::game_end_notice(clock_snapshot()));
        log()->info("Robot game {} ended by two passes", number_);
        finish(GameEnding::Passes, {});
    }
}

void RobotGameRoom::handle_resign(const std::string& from, const Json& message) {
    if (!from_user(from, "resignation")) return;
    // Any name other than the robot's handle counts as the user's own resignation. With a black
    // robot, its handle is refused while white is to move; the user's handle makes white the loser
    // at any time.
    const bool robot_resigns = cloud::read_resign_from(message) == robot().handle;
    if (robot_resigns && game_.current_player != robot_.robot_color) {
        return refuse(
            from, fmt::format("the robot's resignation out of its turn in robot game {}", number_));
    }
    const int loser = robot_resigns ? robot_.robot_color : other(robot_.robot_color);
    take_clocks(message);
    game_.resign(loser);
    notify_observers(cloud::relayed_resign(seat(loser).handle, clock_snapshot()));
    log()->info("Robot game {}: {} resigned", number_, seat(loser).handle);
    finish(GameEnding::Resignation, resignation_result_text(other(loser)));
}

std::optional<Json> RobotGameRoom::resume_for(const std::string& handle) const {
    if (handle != user().handle) return std::nullopt;
    auto resume = GameRoom::resume_for(handle);
    // The final false says the game is not offloaded: the returning client runs the clocks again
    // and relays both sides.
    if (resume) add_robot_terms(*resume, robot_.strength, false);
    return resume;
}

void RobotGameRoom::handle_clock(const std::string& from, const Json& message) {
    if (!from_user(from, "clock")) return;
    take_clocks(message);
    notify_observers(cloud::clock_notice(clock_snapshot()));
    // Snapshots come every second and change no stone, so they are stored only when due, while
    // moves and passes are kept at once.
    keep_state_if_due();
}

// The last snapshot before a time-out can still show up to a second, hence the margin. With 30 s
// periods and no main time left, 1 s in the last period is out of time; the same second with two
// periods left is not.
bool RobotGameRoom::out_of_time(int color) const {
    const auto state = clock_of(color).reading();
    const auto last_second = std::chrono::seconds(1);
    if (state.remaining > last_second) return false;
    if (settings_.time_control == "fischer" || settings_.byo_time <= 0) return true;
    if (settings_.byo_periods <= 0) return false;  // periods that never run out
    return state.in_byoyomi && state.byo_periods_left <= 1 && state.byo_remaining <= last_second;
}

void RobotGameRoom::handle_abort(const std::string& from, const std::string& reason) {
    if (from != user().handle || finished()) return;
    notify_observers(Json{{"type", "game_aborted"}, {"reason", reason}});
    log()->info("Robot game {} ended without a result: {}'s engine failed ({})", number_,
                user().handle, reason);
    finish(GameEnding::Aborted, {});
}

// The side to move is checked first, so a user who leaves while the robot's clock is at its end
// wins on time. Otherwise the user loses as if resigning, whoever is to move.
void RobotGameRoom::handle_abandon(const std::string& from) {
    if (from != user().handle || finished()) return;
    const int mover = game_.current_player;
    if (out_of_time(mover)) {
        game_.time_out(mover);
        notify_observers(cloud::timeout(color_text(mover), clock_snapshot()));
        log()->info("Robot game {}: {} ran out of time", number_, seat(mover).handle);
        return finish(GameEnding::Timeout, timeout_result_text(other(mover)));
    }
    const int user_color = other(robot_.robot_color);
    game_.resign(user_color);
    notify_observers(cloud::relayed_resign(user().handle, clock_snapshot()));
    log()->info("Robot game {}: {} left the game", number_, user().handle);
    finish(GameEnding::Abandoned, resignation_result_text(robot_.robot_color));
}

void RobotGameRoom::player_disconnected(const std::string& handle) {
    // A timer that is already set makes a repeated call do nothing, so a second report of the same
    // loss cannot lengthen the grace period.
    if (handle != user().handle || finished() || away_grace_) return;
    // Only the user's client can go on with the game; without it the game waits for the grace
    // period, as a game between people does.
    const int grace = std::max(1, hub_.services().settings().grace_sec);
    away_grace_ = std::make_unique<HubTimer>(own_loop());
    start_timer(*away_grace_, std::chrono::seconds(grace),
                [](GameRoom& room) { static_cast<RobotGameRoom&>(room).user_stayed_away(); });
    log()->info("Robot game {}: {} lost the connection; {} s to come back", number_, handle, grace);
}

void RobotGameRoom::user_stayed_away() {
    away_grace_.reset();
    // The game may have ended in another way while the timer ran; a finished game must not get a
    // second result.
    if (finished()) return;
    const int user_color = other(robot_.robot_color);
    // The user loses here even when the robot was to move, because its moves also depended on the
    // missing client.
    game_.time_out(user_color);
    log()->info("Robot game {}: {} did not come back in time", number_, user().handle);
    notify_observers(cloud::opponent_timeout_disconnect(user().handle));
    finish(GameEnding::Disconnection, disconnection_result_text(robot_.robot_color));
}

void RobotGameRoom::player_returned(const std::string& handle) {
    if (handle != user().handle) return;
    // Clearing the pointer also lets the next lost connection start a full period, as
    // player_disconnected does nothing while it is set.
    away_grace_.reset();
}

}  // namespace jorvo::server::realtime
