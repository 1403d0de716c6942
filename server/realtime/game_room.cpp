/*
 * Runs one game between two players: it checks their moves, times their turns, waits for those who
 * lose their connection and decides the ending. Messages, timers and work given to run() pass
 * through handle_event(), which holds the room's lock while a handler changes the game and
 * collects frames in the outbox, then sends them. A turn is timed from turn_began_, which is empty
 * while the clocks stand. Handlers that act on a turn first ask whether its time ran out. finish()
 * keeps the first ending and marks it as due; handle_event() then tells the listeners on the hub's
 * strand.
 */
#include "realtime/game_room.h"

#include <fmt/format.h>

#include "core/replay.h"
#include "core/result_text.h"
#include "logs/server_log.h"
#include "metrics/server_instruments.h"
#include "net/cloud_messages.h"
#include "realtime/hub.h"
#include "realtime/running_game_keeper.h"
#include "realtime/running_game_state.h"
#include "realtime/server_record.h"

namespace jorvo::server::realtime {

namespace cloud = jorvo::net::cloud;

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

// How often the side to move's clock is written to the storage while a turn runs: what a
// server that dies at once gives back to the side to move at most.
constexpr auto kKeepEvery = std::chrono::seconds(5);

int other(int color) {
    return color == BLACK ? WHITE : BLACK;
}

// Serialised once and shared, however many players and observers receive the frame.
std::shared_ptr<const std::string> frame_of(const Json& message) {
    return std::make_shared<const std::string>(cloud::serialize(message));
}

// A message written as frame text already (not a JSON string to be serialised).
std::shared_ptr<const std::string> text_frame(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

}  // namespace

std::string color_text(int color) {
    return color == BLACK ? "black" : "white";
}

GameRoom::GameRoom(Hub& hub, int number, Seat black, Seat white, MatchSettings settings)
    : hub_(hub),
      number_(number),
      black_(std::move(black)),
      white_(std::move(white)),
      settings_(std::move(settings)),
      loop_(hub.loop().another()),
      black_clock_(settings_),
      white_clock_(settings_),
      tick_timer_(*loop_) {
    for (const int color : {BLACK, WHITE}) {
        const Seat& player = seat(color);
        const Member* member = hub_.member(player.handle);
        // A seat of someone not online (a robot) keeps what the game was started with.
        standing_at_start_[color] =
            member ? Standing{member->elo, member->rank} : Standing{player.elo, player.rank};
        // The peer stays null for a seat without a connection; the send functions skip such a
        // seat.
        if (member) peer_of(color) = member->peer;
    }
}

GameRoom::~GameRoom() = default;

// The posted work shares ownership of the room, so the room lives until the event has run. It must
// already be owned by a shared_ptr when this is called.
void GameRoom::run(std::function<void(GameRoom&)> event) {
    loop_->post(
        [self = shared_from_this(), event = std::move(event)] { self->handle_event(event); });
}

void GameRoom::take(const std::string& from, std::shared_ptr<Peer> peer, Json message) {
    // Taken before the message is passed to the game's loop, so that the measured relay time
    // includes any wait there.
    const auto read_at = std::chrono::steady_clock::now();
    loop_->dispatch([self = shared_from_this(), from, peer = std::move(peer),
                     message = std::move(message), read_at] {
        self->handle_event([&](GameRoom& room) {
            room.message_read_at_ = read_at;
            const auto color = room.color_of(from);
            // A player who logged in again has a new peer: what still arrives from the old
            // connection is dropped without an answer. A sender who holds no seat goes on to the
            // handlers, which refuse it.
            if (color && room.peer_of(*color) != peer) return;
            const auto type = cloud::message_type(message);
            if (type == "move") {
                room.handle_move(from, message);
            } else if (type == "pass") {
                room.handle_pass(from, message);
            } else if (type == "resign") {
                room.handle_resign(from, message);
            } else if (type == "clock") {
                room.handle_clock(from, message);
            } else if (type == "bot_ready" || type == "bot_move" || type == "bot_pass") {
                room.handle_robot_message(from, type, message);
            }
        });
    });
}

// Does not pass through handle_event(), so `done` is called even after the game has ended or was
// handed over. A connection router holds back its messages until this call and would otherwise
// hold them for good.
void GameRoom::after_events(std::function<void()> done) {
    loop_->post([self = shared_from_this(), done = std::move(done)] { done(); });
}

// The mutex is recursive: a caller holding this lock can still call the methods that take it
// themselves, such as welcome_back().
std::unique_lock<std::recursive_mutex> GameRoom::lock() const {
    return std::unique_lock(mutex_);
}

// Handlers only fill the outbox; it is emptied here, after they return. One that throws a standard
// exception is logged, the frames it had queued by then still go out, and the room carries on with
// the next event.
void GameRoom::handle_event(const std::function<void(GameRoom&)>& event) {
    std::lock_guard guard(mutex_);
    // Another process goes on with the game: nothing happens to it here any more.
    if (handed_over_) return;
    try {
        event(*this);
    } catch (const std::exception& e) {
        log()->error("Game {}: an event failed: {}", number_, e.what());
    }
    auto frames = std::move(outbox_);
    // A moved-from container is only promised to be in a valid state, so it is emptied explicitly
    // for the next event.
    outbox_.clear();
    // A player's message that made frames for the players was relayed once they are handed on.
    const auto read_at = std::exchange(message_read_at_, std::nullopt);
    // Whether there were frames is noted now, because they may be moved away below. A refused
    // message, such as an illegal move, makes none and is not counted as relayed.
    const auto count_relay = [read_at, relayed = !frames.empty()] {
        if (!read_at || !relayed) return;
        auto& measured = metrics::instruments();
        measured.messages_relayed.add();
        measured.relay_latency.observe(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - *read_at).count());
    };
    if (!end_due_) {
        // Still under the lock, so the frames of two events cannot mix.
        for (auto& [peer, frame] : frames) peer->send_text(std::move(frame));
        count_relay();
        return;
    }
    // Cleared so that the listeners are called once for the ending, even if later events still
    // come through here.
    end_due_ = false;
    // The players hear how the game ended in the same turn of the hub's strand in which the
    // hub learns of it: nothing they answer (a record, a new offer) can reach the hub first.
    hub_.loop().post([self = shared_from_this(), frames = std::move(frames),
                      listeners = end_listeners_, count_relay] {
        for (const auto& [peer, frame] : frames) peer->send_text(frame);
        count_relay();
        // This is the list as it stood at the ending: a listener added afterwards is not called.
        for (const auto& listener : listeners) listener(*self);
    });
}

// The timer holds the room only weakly, so a pending timer does not keep a dropped game alive.
// What it fires goes through handle_event() like a message, which is why its frames get sent.
void GameRoom::start_timer(HubTimer& timer, std::chrono::milliseconds delay,
                           std::function<void(GameRoom&)> fire) {
    timer.start(delay, [weak = weak_from_this(), fire = std::move(fire)] {
        if (auto self = weak.lock()) self->handle_event(fire);
    });
}

// Members are looked up on the hub's strand, and only when the work runs there, since the player
// may have left by then. The hub must outlive the posted work.
void GameRoom::refuse(const std::string& from, const std::string& what) {
    hub_.loop().post([hub = &hub_, from, what] {
        if (auto* member = hub->member(from)) hub->refuse(*member, what);
    });
}

const Seat& GameRoom::seat(int color) const {
    return color == BLACK ? black_ : white_;
}

std::optional<int> GameRoom::color_of(const std::string& handle) const {
    if (handle == black_.handle) return BLACK;
    if (handle == white_.handle) return WHITE;
    return std::nullopt;
}

Json GameRoom::clock_snapshot() const {
    // The side to move's clock is shown as it stands now, the other as its last move left it.
    const auto run = running();
    const bool black_runs = game_.current_player == BLACK;
    const auto zero = MeasuredClock::Duration::zero();
    return {{"b", snapshot_member(black_clock_.reading(black_runs ? run : zero))},
            {"w", snapshot_member(white_clock_.reading(black_runs ? zero : run))}};
}

// The same reading as clock_snapshot(), written straight to text for the frequent messages: moves,
// passes and ticks. A member added to one must be added to the other, or clients would see two
// forms of the clock.
std::string GameRoom::clock_text() const {
    const auto run = running();
    const bool black_runs = game_.current_player == BLACK;
    const auto zero = MeasuredClock::Duration::zero();
    std::string text = R"({"b":)";
    append_snapshot_member(text, black_clock_.reading(black_runs ? run : zero));
    text += R"(,"w":)";
    append_snapshot_member(text, white_clock_.reading(black_runs ? zero : run));
    text += '}';
    return text;
}

// Zero whenever the clocks stand: before the start, after the end, and while a game carried on
// waits for its players.
MeasuredClock::Duration GameRoom::running() const {
    if (!turn_began_) return MeasuredClock::Duration::zero();
    return std::chrono::steady_clock::now() - *turn_began_;
}

// A player online is shown with the current rating, which may have changed since the game began;
// anyone else with the one noted at the start.
GameRoom::Standing GameRoom::standing(int color) const {
    if (const Member* member = hub_.member(seat(color).handle)) {
        return {member->elo, member->rank};
    }
    return standing_at_start_.at(color);
}

// Only an ending by two passes leaves its result to a count. After any other ending, the result
// that finish() was given stays.
void GameRoom::set_counted_result(std::string result) {
    std::lock_guard guard(mutex_);
    if (ending_ == GameEnding::Passes) decided_result_ = std::move(result);
}

// Nothing for someone who holds no seat or once the game is finished. The opponent's rank and
// rating come from standing(), so they may be newer than those the game started with.
std::optional<Json> GameRoom::resume_for(const std::string& handle) const {
    const auto color = color_of(handle);
    if (!color || finished()) return std::nullopt;
    const int opponent = other(*color);
    const auto held = standing(opponent);
    auto resume = cloud::game_resume(seat(opponent).handle, *color == BLACK, held.rank, held.elo,
                                     settings_, game_.move_history, clock_snapshot(),
                                     game_.current_player == BLACK, kind == "tournament");
    // The member is added only for an unrated game; a rated one goes out without it.
    if (!rated()) resume["rated"] = false;
    return resume;
}

void GameRoom::welcome_back(const std::string& handle, std::shared_ptr<Peer> peer) {
    std::lock_guard guard(mutex_);
    const auto color = color_of(handle);
    if (!color) return;
    // From here on, take() ignores the player's earlier connection.
    peer_of(*color) = peer;
    // Under the lock: no message of the game can come between the game and the new peer.
    if (auto resume = resume_for(handle); resume && peer) {
        log()->info("Game {}: its state goes to {}, who logged in again", number_, handle);
        // Sent directly rather than through the outbox, which is only emptied at the end of an
        // event.
        peer->send_text(frame_of(*resume));
    }
}

int GameRoom::add_observer(Observer observer) {
    std::lock_guard guard(mutex_);
    // Ids are not reused, so removing an observer a second time cannot hit a newer one.
    const int id = next_observer_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void GameRoom::remove_observer(int id) {
    std::lock_guard guard(mutex_);
    observers_.erase(id);
}

void GameRoom::on_end(EndListener listener) {
    std::lock_guard guard(mutex_);
    end_listeners_.push_back(std::move(listener));
}

void GameRoom::start() {
    log()->info("Game {} started: {} (black) against {} (white), {}", number_, black_.handle,
                white_.handle,
                format_time_display(settings_.time_control, settings_.main_time, settings_.byo_time,
                                    settings_.byo_periods, settings_.fischer_increment));
    turn_began_ = std::chrono::steady_clock::now();
    schedule_tick();
    // Kept before the first move, so that even a game without moves can be carried on from the
    // storage.
    keep_state();
}

// Rebuilds the position by replaying the kept moves, and replaces the clocks and the shown ratings
// the constructor set. True means the game was already over and is now finished, so the caller
// must not start its clocks.
bool GameRoom::restore_position(const RunningGameState& state) {
    game_ = replay_moves(state.moves);
    black_clock_.restore(state.black_clock);
    white_clock_.restore(state.white_clock);
    standing_at_start_[BLACK] = Standing{state.black.shown_elo, state.black.shown_rank};
    standing_at_start_[WHITE] = Standing{state.white.shown_elo, state.white.shown_rank};
    log()->info("Game {} goes on after {} moves: {} (black) against {} (white)", number_,
                game_.move_history.size(), black_.handle, white_.handle);
    if (!game_.game_over) return false;
    // Kept between its last pass and its count: it is counted now.
    log()->info("Game {} had ended by two passes", number_);
    // The result stays empty until set_counted_result() supplies it.
    finish(GameEnding::Passes, {});
    return true;
}

void GameRoom::give_back_to_players_online() {
    for (const int color : {BLACK, WHITE}) {
        if (const auto& peer = peer_of(color)) {
            if (auto resume = resume_for(seat(color).handle)) {
                outbox_.emplace_back(peer, frame_of(*resume));
            }
        }
    }
}

// Has to run as an event, since the outbox and a due ending are dealt with only when an event
// returns. The clocks stand until both seats have a connection; if both have one already, they
// start at once.
void GameRoom::carry_on(const RunningGameState& state) {
    if (restore_position(state)) return;
    waiting_for_players_ = true;
    // Before the seats are held: a player online gets the game first and only then hears that the
    // opponent is away.
    give_back_to_players_online();
    for (const int color : {BLACK, WHITE}) {
        if (!peer_of(color)) hold_seat(color);
    }
    if (away_.empty()) {
        waiting_for_players_ = false;
        turn_began_ = std::chrono::steady_clock::now();
        schedule_tick();
    }
}

void GameRoom::hand_over() {
    if (!keeper_ || finished()) return;
    // Charges the turn so far before the state is taken. With 8 s gone, the mover's clock is
    // charged 8 s and running() then gives zero, so the kept reading does not count them twice.
    stop_clock();
    away_.clear();
    auto [game, state] = kept_game();
    keeper_->hand_over(std::move(game), std::move(state));
    // Makes handle_event() ignore whatever still arrives, including timers already on their way,
    // so that the game does not go on in two places.
    handed_over_ = true;
    log()->info("Game {} handed over: it goes on from the storage", number_);
}

void GameRoom::keep_state() {
    if (!keeper_ || finished()) return;
    last_kept_ = std::chrono::steady_clock::now();
    auto [game, state] = kept_game();
    keeper_->keep(std::move(game), std::move(state));
}

// The clocks are read with the running turn included but are not charged, so keeping the state in
// the middle of a turn does not change the game. Both the rating a player started with and the one
// shown at the start are kept.
std::pair<RunningGame, RunningGameState> GameRoom::kept_game() const {
    RunningGameState state;
    for (const int color : {BLACK, WHITE}) {
        const Seat& player = seat(color);
        const Standing& shown = standing_at_start_.at(color);
        auto& kept = color == BLACK ? state.black : state.white;
        kept =
            KeptSeat{player.handle, player.elo, player.rank, player.is_bot, shown.elo, shown.rank};
    }
    state.settings = settings_;
    state.kind = kind;
    state.moves = game_.move_history;
    const auto run = running();
    const bool black_runs = game_.current_player == BLACK;
    const auto zero = MeasuredClock::Duration::zero();
    state.black_clock = black_clock_.reading(black_runs ? run : zero);
    state.white_clock = white_clock_.reading(black_runs ? zero : run);
    state.extra = kept_extra();
    RunningGame game;
    game.number = number_;
    game.black_name = black_.handle;
    game.white_name = white_.handle;
    game.saved_at = static_cast<std::int64_t>(std::time(nullptr));
    return {std::move(game), std::move(state)};
}

void GameRoom::schedule_tick() {
    if (!turn_began_) return;
    // Woken when the side to move's clock reaches its next whole second, measured afresh each
    // time: late timers never add up, and a clock that runs out does so at such a second.
    const auto wait = clock_of(game_.current_player).until_next_second(running());
    // Rounded up: a wait of 412.3 ms becomes 413 ms. Rounded down, the timer could fire just
    // before the second is reached.
    start_timer(tick_timer_, std::chrono::ceil<std::chrono::milliseconds>(wait),
                [](GameRoom& room) { room.tick(); });
}

// Charges the side to move and then forgets when the turn began, so a second call charges nothing.
// finish() relies on this, as some of its callers have stopped the clock already.
void GameRoom::stop_clock() {
    tick_timer_.cancel();
    if (!turn_began_) return;
    clock_of(game_.current_player).charge(running());
    turn_began_.reset();
}

void GameRoom::tick() {
    if (finished() || time_ran_out(std::chrono::steady_clock::now())) return;
    send_to_both("clock", text_frame(cloud::clock_notice_text(clock_text())));
    schedule_tick();
    keep_state_if_due();
}

// A move keeps the state as well and so starts the five seconds again; in a long turn the ticks do
// it.
void GameRoom::keep_state_if_due() {
    if (std::chrono::steady_clock::now() - last_kept_ >= kKeepEvery) keep_state();
}

// True means the game has just ended on time, and the caller must drop what it was about to do.
// The time of the event decides, not the timer: with 10 s left, a move after 9.9 s counts and one
// after exactly 10 s is too late, even if no tick has fired yet.
bool GameRoom::time_ran_out(TimePoint at) {
    if (!turn_began_ || finished()) return false;
    const int mover = game_.current_player;
    const auto left = clock_of(mover).time_left();
    if (!left || at - *turn_began_ < *left) return false;
    clock_of(mover).charge(at - *turn_began_);
    // Reset by hand after the charge, so that neither the snapshot below nor stop_clock() in
    // finish() adds the same time again.
    turn_began_.reset();
    game_.time_out(mover);
    send_to_both(cloud::timeout(color_text(mover), clock_snapshot()));
    log()->info("Game {}: {} ran out of time", number_, seat(mover).handle);
    finish(GameEnding::Timeout, timeout_result_text(other(mover)));
    return true;
}

// Called after the position has changed, so the mover is passed in: the current player is already
// the opponent, for whom schedule_tick() sets the next tick. `at` ends one turn and begins the
// next, so the time spent handling the move is charged to the opponent's turn and none goes
// missing.
void GameRoom::charge_move(int color, TimePoint at) {
    if (!turn_began_) {
        // The clocks stand while a game carried on waits for its players: nothing is charged.
        if (waiting_for_players_) {
            // The clock still learns of the move, though no time is taken from it.
            clock_of(color).moved();
            keep_state();
        }
        return;
    }
    clock_of(color).charge(at - *turn_began_);
    clock_of(color).moved();
    turn_began_ = at;
    schedule_tick();
    keep_state();
}

// Refuses the message itself when it returns false, so callers just return.
bool GameRoom::may_act(const std::string& from, int color, const char* what) {
    if (finished()) {
        refuse(from, fmt::format("{} after the end of game {}", what, number_));
        return false;
    }
    if (game_.current_player != color) {
        refuse(from, fmt::format("{} out of turn in game {}", what, number_));
        return false;
    }
    return true;
}

void GameRoom::handle_move(const std::string& from, const Json& message) {
    const auto color = color_of(from);
    if (!color) return refuse(from, fmt::format("move in game {} of others", number_));
    if (!may_act(from, *color, "move")) return;
    // Read once and used for both the time check and the charge: a move found in time cannot be
    // charged for more than was left.
    const auto at = std::chrono::steady_clock::now();
    // Comes before the message is examined, so even a malformed move that arrives too late ends
    // the game on time.
    if (time_ran_out(at)) return;
    const auto point = cloud::read_board_point(message);
    if (!point) return refuse(from, fmt::format("move without a board point in game {}", number_));
    // After a refused move the turn goes on: nothing is charged and the mover's clock keeps
    // running.
    if (!game_.place_stone(point->x, point->y).ok) {
        return refuse(from,
                      fmt::format("illegal move ({}, {}) in game {}", point->x, point->y, number_));
    }
    charge_move(*color, at);
    // Only the opponent is sent the move, with the clocks as they are after the charge; the mover
    // gets no echo.
    send_to(other(*color), "move",
            text_frame(cloud::relayed_move_text(point->x, point->y, clock_text())));
}

void GameRoom::handle_pass(const std::string& from, const Json&) {
    const auto color = color_of(from);
    if (!color) return refuse(from, fmt::format("pass in game {} of others", number_));
    if (!may_act(from, *color, "pass")) return;
    const auto at = std::chrono::steady_clock::now();
    if (time_ran_out(at)) return;
    game_.pass_turn();
    charge_move(*color, at);
    send_to(other(*color), "pass", text_frame(cloud::relayed_pass_text(clock_text())));
    if (game_.game_over) {
        send_to_both(cloud::game_end_notice(clock_snapshot()));
        log()->info("Game {} ended by two passes", number_);
        // No result yet: the moves still have to be counted.
        finish(GameEnding::Passes, {});
    }
}

void GameRoom::handle_resign(const std::string& from, const Json&) {
    const auto color = color_of(from);
    if (!color) return refuse(from, fmt::format("resignation in game {} of others", number_));
    // There is no check of the turn here, because a player may resign while the opponent is to
    // move.
    if (finished()) return refuse(from, fmt::format("resignation after game {}", number_));
    if (time_ran_out(std::chrono::steady_clock::now())) return;
    // Comes before the snapshot, so that the opponent sees the final clocks. The time goes to the
    // side to move, which need not be the one resigning.
    stop_clock();
    game_.resign(*color);
    send_to(other(*color), cloud::relayed_resign(from, clock_snapshot()));
    log()->info("Game {}: {} resigned", number_, from);
    finish(GameEnding::Resignation, resignation_result_text(other(*color)));
}

void GameRoom::handle_clock(const std::string& from, const Json&) {
    refuse(from, fmt::format("clock of game {}, which the server times", number_));
}

void GameRoom::handle_abandon(const std::string& from) {
    const auto color = color_of(from);
    // Leaving a finished game, or one of others, is simply ignored and not refused.
    if (!color || finished()) return;
    if (time_ran_out(std::chrono::steady_clock::now())) return;
    stop_clock();
    // Leaving a running game would leave the opponent waiting for a clock to run out: it
    // counts as a resignation, and the opponent hears it as one.
    game_.resign(*color);
    send_to(other(*color), cloud::relayed_resign(from, clock_snapshot()));
    log()->info("Game {}: {} left the game, counted as a resignation", number_, from);
    finish(GameEnding::Abandoned, resignation_result_text(other(*color)));
}

void GameRoom::player_disconnected(const std::string& handle) {
    const auto color = color_of(handle);
    // A second report for a seat already held does not start its grace period again.
    if (!color || finished() || away_.count(*color)) return;
    hold_seat(*color);
}

// The clocks are not stopped: a player away on their own turn can still lose on time before the
// grace period ends.
void GameRoom::hold_seat(int color) {
    // At least one second, even if the setting is zero or negative.
    const int grace = std::max(1, hub_.services().settings().grace_sec);
    auto& away = away_[color];
    away.grace = std::make_unique<HubTimer>(*loop_);
    away.until = std::chrono::steady_clock::now() + std::chrono::seconds(grace);
    start_timer(*away.grace, std::chrono::seconds(grace),
                [color](GameRoom& room) { room.grace_expired(color); });
    log()->info("Game {}: {} is not connected; {} s to come back", number_, seat(color).handle,
                grace);
    send_to(other(color), cloud::opponent_disconnected(grace));
}

void GameRoom::handle_robot_message(const std::string& from, const std::string& type, const Json&) {
    refuse(from, fmt::format("{} in game {}, whose moves are its players' own", type, number_));
}

void GameRoom::player_returned(const std::string& handle) {
    const auto color = color_of(handle);
    if (!color || finished()) return;
    // Removing the entry also removes its grace timer. A player who was not away causes no
    // message.
    if (away_.erase(*color) == 0) return;
    // From now on, if the other player stays away in a game carried on, that player loses; the
    // game is no longer dropped without a result.
    player_came_back_ = true;
    log()->info("Game {}: {} is back", number_, handle);
    send_to(other(*color), cloud::opponent_reconnected());
    // Both were away (the server was started again): the one back hears the other is not.
    if (auto away = away_.find(other(*color)); away != away_.end()) {
        const auto left = std::chrono::ceil<std::chrono::seconds>(away->second.until -
                                                                  std::chrono::steady_clock::now());
        // Rounded up and never below one: 12.3 s left are told as 13.
        send_to(*color, cloud::opponent_disconnected(
                            static_cast<int>(std::max<long long>(left.count(), 1))));
    }
    if (waiting_for_players_ && away_.empty()) {
        // Nobody pays for the time the game was not running anywhere.
        waiting_for_players_ = false;
        log()->info("Game {}: both players are back, the clocks go on", number_);
        turn_began_ = std::chrono::steady_clock::now();
        schedule_tick();
        keep_state();
    }
}

void GameRoom::grace_expired(int color) {
    away_.erase(color);
    // A clock that ran out during the absence decides first, so the game then ends on time and not
    // by disconnection.
    if (finished() || time_ran_out(std::chrono::steady_clock::now())) return;
    // A game carried on that neither player came back to: nobody is more to blame than the
    // other, so it ends without a result.
    if (waiting_for_players_ && !player_came_back_) {
        away_.clear();
        log()->info("Game {}: neither player came back; it ends without a result", number_);
        send_to_both(Json{{"type", "game_aborted"}, {"reason", "players_away"}});
        return finish(GameEnding::Aborted, {});
    }
    game_.time_out(color);
    log()->info("Game {}: {} did not come back in time", number_, seat(color).handle);
    send_to(other(color), cloud::opponent_timeout_disconnect(seat(color).handle));
    // The player who stayed away loses, whoever's turn it was.
    finish(GameEnding::Disconnection, disconnection_result_text(other(color)));
}

void GameRoom::send_to(int color, const Json& message) {
    send_to(color, cloud::message_type(message), frame_of(message));
}

void GameRoom::send_to_both(const Json& message) {
    send_to_both(cloud::message_type(message), frame_of(message));
}

// Observers are told even when the seat has no connection, and they also see what is meant for one
// player only.
void GameRoom::send_to(int color, const std::string& type, Frame frame) {
    if (const auto& peer = peer_of(color)) outbox_.emplace_back(peer, frame);
    notify_observers(type, frame);
}

void GameRoom::send_to_both(const std::string& type, Frame frame) {
    for (const int color : {BLACK, WHITE}) {
        if (const auto& peer = peer_of(color)) outbox_.emplace_back(peer, frame);
    }
    // Once for the pair: an observer does not get a message to both players twice.
    notify_observers(type, frame);
}

void GameRoom::notify_observers(const Json& message) {
    // Without observers the message is not even serialised.
    if (!observers_.empty()) notify_observers(cloud::message_type(message), frame_of(message));
}

void GameRoom::notify_observers(const std::string& type, const Frame& frame) {
    // An observer may remove itself while it is called.
    const auto current = observers_;
    // Observers run in the middle of the event, before the players' frames leave the outbox.
    for (const auto& [id, observer] : current) observer(*this, type, frame);
}

void GameRoom::handle_abort(const std::string& from, const std::string&) {
    refuse(from, "game_abort in a game between people");
}

// Both players hear why the game stopped, and the empty result leaves nobody as the winner.
void GameRoom::abort_without_result() {
    if (finished()) return;
    send_to_both(Json{{"type", "game_aborted"}, {"reason", "server_stopping"}});
    log()->info("Game {} aborted: the server stops", number_);
    finish(GameEnding::Aborted, {});
}

// The first ending stands; later calls change nothing. The listeners are not called here but when
// the current event returns, so a handler can queue its last frames before or after this call.
void GameRoom::finish(GameEnding ending, std::string decided_result) {
    if (finished()) return;
    decided_result_ = std::move(decided_result);
    ending_ = ending;
    stop_clock();
    away_.clear();
    end_due_ = true;
}

}  // namespace jorvo::server::realtime
