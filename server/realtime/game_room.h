#pragma once
// One running game between two seats. The room keeps the rules (GoGame) and both clocks,
// takes the players' moves, passes and resignations, and sends what happened to the players
// and to its observers (spectators). A game between people runs on the server's clocks: each
// move costs the time measured since the turn began, "clock" snapshots go out as the side to
// move's clock passes each whole second, the game ends on time the moment a clock runs out,
// and a disconnected player's seat is held for the grace period.
//
// Each room runs on a strand of its own, so that games are played in parallel: its input
// arrives through run() and its timers fire there, one event after another. The hub's strand
// reaches into a room only under lock() (or through the calls below that lock by themselves),
// and a finished room is left alone by its strand, so the hub reads it freely once it has
// heard of the end. The room tells the hub of the end on the hub's strand, and its players
// hear the last messages of the game only then: whatever they send in answer finds the game
// over on the hub too.
//
// Other kinds of game (robots, whose client owns the clock) derive from it and override the
// virtual input handlers; the observers, seats, clocks and ending are shared.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/go_game.h"
#include "core/match_settings.h"
#include "core/time_control.h"
#include "realtime/connection_router.h"
#include "realtime/hub_loop.h"
#include "realtime/measured_clock.h"
#include "realtime/member.h"
#include "realtime/peer.h"
#include "storage/storage_types.h"

namespace jorvo::server::realtime {

class Hub;
class RunningGameKeeper;
struct RunningGameState;
using Json = nlohmann::json;

struct Seat {
    std::string handle;
    double elo = 0;
    std::string rank;
    bool is_bot = false;
};

// How a game ended, as far as the server knows it.
// Aborted: the server that ran it stopped; no result, not rated.
enum class GameEnding { None, Passes, Resignation, Timeout, Disconnection, Abandoned, Aborted };

class GameRoom : public GameInbox, public std::enable_shared_from_this<GameRoom> {
  public:
    // On the hub's strand (it reads who of the seats is online).
    GameRoom(Hub& hub, int number, Seat black, Seat white, MatchSettings settings);
    virtual ~GameRoom();
    GameRoom(const GameRoom&) = delete;
    GameRoom& operator=(const GameRoom&) = delete;

    // ---- the room's strand ----
    // Runs `event` on the room's strand, after the events before it, with the room locked.
    void run(std::function<void(GameRoom&)> event);
    // Calls `done` on the room's strand once every event run before it has taken effect.
    void after_events(std::function<void()> done) override;
    // A game message of player `from` straight from its connection `peer` ("move", "pass",
    // "resign", "clock", "bot_*"): dealt with at once on the calling thread when the room is free.
    // A connection that a newer login replaced speaks for nobody.
    void take(const std::string& from, std::shared_ptr<Peer> peer, Json message) override;
    // Holds the room still for the hub's strand: what it reads then belongs together.
    std::unique_lock<std::recursive_mutex> lock() const;

    // ---- what the room is (any thread) ----
    int number() const { return number_; }
    const Seat& black() const { return black_; }
    const Seat& white() const { return white_; }
    const Seat& seat(int color) const;
    // BLACK or WHITE for a player of this game.
    std::optional<int> color_of(const std::string& handle) const;
    const MatchSettings& settings() const { return settings_; }
    bool finished() const { return ending_ != GameEnding::None; }
    GameEnding ending() const { return ending_; }

    // ---- the game (on the room's strand, under lock(), or once the hub heard of the end) ----
    const GoGame& game() const { return game_; }
    // Both clocks as a `clk` object, and the same written as JSON text.
    Json clock_snapshot() const;
    std::string clock_text() const;
    // The result text the server holds: decided at once for a resignation, a time-out or a
    // disconnection; for a game ended by passes, the referee's count once it is in (empty
    // until then, and when nothing could count it).
    const std::string& decided_result() const { return decided_result_; }
    // The referee's count of a game ended by passes ("持碁" for a draw).
    void set_counted_result(std::string result);
    // Whether the game's result changes ratings: true only where the server can vouch for both
    // sides' play (see the robot rooms).
    virtual bool rated() const { return true; }
    // "tournament" for a tournament game; anything else is a normal game. Set before start.
    std::string kind = "normal";
    // Set once a player's record of the finished game is kept (or being kept): one per game.
    bool record_kept = false;
    // Set when the server's own record of the game ends its running state in the storage.
    bool record_ends_kept_state = false;

    // ---- kept in the storage (every game a process hands over when it stops) ----
    // The game is kept in the storage as it goes; set before it starts.
    void keep_in(RunningGameKeeper* keeper) { keeper_ = keeper; }
    bool kept() const { return keeper_ != nullptr; }
    // On the room's strand, instead of start(): goes on with a game another process (or this
    // server before it was started again) kept. The clocks stand until both players are back;
    // each player who is not online has the grace period to come back, as after a lost
    // connection, and one who is gets the game at once. When neither comes back, the game ends
    // without a result.
    virtual void carry_on(const RunningGameState& state);
    // What a room of another kind must keep beyond every game's seats, terms, moves and clocks
    // to be built again (see GameRooms::set_rebuilder); null for a game between people.
    virtual Json kept_extra() const { return nullptr; }
    // On the room's strand: the process stops and leaves the game in the storage for another
    // (or for itself, started again). The turn so far is charged; the room does nothing more.
    void hand_over();

    // The rating and display rank the server holds for a player: the account's current ones
    // while the player is online, else those it had when the game started. On the hub's strand.
    struct Standing {
        double elo = 0;
        std::string rank;
    };
    Standing standing(int color) const;
    // The whole game for a player who logs in again while it runs ("game_resume"); nothing
    // for anyone else or a finished game. On the hub's strand, under lock().
    virtual std::optional<Json> resume_for(const std::string& handle) const;
    // A player logged in again on `peer` (hub's strand): the room's messages go there from now
    // on, the game itself first while it runs.
    void welcome_back(const std::string& handle, std::shared_ptr<Peer> peer);

    // ---- observers (spectators) ----
    // Called on the room's strand with the type and the text of every message the room sends
    // to anyone.
    using Frame = std::shared_ptr<const std::string>;
    using Observer =
        std::function<void(const GameRoom& room, const std::string& type, const Frame& frame)>;
    int add_observer(Observer observer);
    void remove_observer(int id);

    // Called once on the hub's strand when the game has ended, in the same turn of the strand
    // in which its last messages go to the players (nothing they answer comes first).
    using EndListener = std::function<void(GameRoom& room)>;
    void on_end(EndListener listener);

    // ---- input, on the room's strand (through run()) ----
    virtual void start();
    virtual void handle_move(const std::string& from, const Json& message);
    virtual void handle_pass(const std::string& from, const Json& message);
    virtual void handle_resign(const std::string& from, const Json& message);
    // "clock" from a player: the server keeps the clocks of a game between people.
    virtual void handle_clock(const std::string& from, const Json& message);
    // The player left the game without resigning (Reset, "game_end" while it runs).
    virtual void handle_abandon(const std::string& from);
    // "game_abort": the player's client cannot go on with the game it computes. Only a game
    // whose robot that client computes may end so; elsewhere it is refused.
    virtual void handle_abort(const std::string& from, const std::string& reason);
    // The process running the game stops, or one of its players' processes was lost: the
    // players and watchers hear "game_aborted" and the game ends without a result.
    void abort_without_result();
    virtual void player_disconnected(const std::string& handle);
    virtual void player_returned(const std::string& handle);
    // "bot_ready", "bot_move" or "bot_pass": only a game whose robot a client computes takes
    // them.
    virtual void handle_robot_message(const std::string& from, const std::string& type,
                                      const Json& message);

  protected:
    Hub& hub() { return hub_; }
    HubLoop& own_loop() { return *loop_; }
    // A message of `from` that breaks the rules, held against that member on the hub's strand.
    void refuse(const std::string& from, const std::string& what);
    // The side that sent the message may act for `color`: its player, and not a finished game.
    bool may_act(const std::string& from, int color, const char* what);
    // To the player of `color` when online; always to the observers.
    void send_to(int color, const Json& message);
    void send_to_both(const Json& message);
    // The same for a message of `type` written as text already.
    void send_to(int color, const std::string& type, Frame frame);
    void send_to_both(const std::string& type, Frame frame);
    void notify_observers(const Json& message);
    void notify_observers(const std::string& type, const Frame& frame);
    void finish(GameEnding ending, std::string decided_result);
    // Starts `timer` on the room's strand; when it fires, `fire` runs as an event of the room
    // (not at all once the room is gone).
    void start_timer(HubTimer& timer, std::chrono::milliseconds delay,
                     std::function<void(GameRoom&)> fire);
    // Charges the side to move what the turn has used so far and stops the clocks.
    void stop_clock();
    void schedule_tick();
    virtual void tick();
    using TimePoint = std::chrono::steady_clock::time_point;
    // The side to move's time was used up at `at` (the timer may not have fired yet): the game
    // ends on time and true is returned.
    bool time_ran_out(TimePoint at);
    // Charges `color`, who moved at `at` (checked by time_ran_out), the measured time of the
    // turn; the other side's turn begins.
    void charge_move(int color, TimePoint at);
    // How long the current turn has run; zero while the clocks are stopped.
    MeasuredClock::Duration running() const;
    // Writes the game as it stands to the storage, when it is kept there; the second only when
    // the last write is a few seconds old (for what changes all the time, such as the clocks).
    void keep_state();
    void keep_state_if_due();
    // The position, clocks and shown standings of a kept game; true when the game had ended by
    // two passes (it is then over again, to be counted).
    bool restore_position(const RunningGameState& state);
    // The game goes at once to those of its players who are online (a game carried on).
    void give_back_to_players_online();
    MeasuredClock& clock_of(int color) { return color == BLACK ? black_clock_ : white_clock_; }
    const MeasuredClock& clock_of(int color) const {
        return color == BLACK ? black_clock_ : white_clock_;
    }

    Hub& hub_;
    const int number_;
    Seat black_;
    Seat white_;
    MatchSettings settings_;
    // Declared before the timers that run on it.
    std::unique_ptr<HubLoop> loop_;
    GoGame game_;
    MeasuredClock black_clock_;
    MeasuredClock white_clock_;
    // When the side to move's turn began; empty while the clocks are stopped.
    std::optional<TimePoint> turn_began_;
    HubTimer tick_timer_;
    std::atomic<GameEnding> ending_ = GameEnding::None;
    std::string decided_result_;

  private:
    struct AwaySeat {
        std::unique_ptr<HubTimer> grace;
        TimePoint until;
    };
    using Outgoing = std::pair<std::shared_ptr<Peer>, Frame>;
    // Runs one event with the room locked, then sends what it said (see the class comment).
    void handle_event(const std::function<void(GameRoom&)>& event);
    void grace_expired(int color);
    // The player of `color` is away: the seat is held for the grace period.
    void hold_seat(int color);
    // The game as the storage keeps it; its state is written out by the keeper.
    std::pair<RunningGame, RunningGameState> kept_game() const;
    std::shared_ptr<Peer>& peer_of(int color) { return color == BLACK ? black_peer_ : white_peer_; }

    mutable std::recursive_mutex mutex_;
    std::shared_ptr<Peer> black_peer_;
    std::shared_ptr<Peer> white_peer_;
    std::vector<Outgoing> outbox_;  // what the current event sends to the players
    bool end_due_ = false;          // the current event ended the game
    // When the player's message the current event deals with was read off its connection.
    std::optional<std::chrono::steady_clock::time_point> message_read_at_;
    std::map<int, Observer> observers_;
    int next_observer_ = 1;
    std::vector<EndListener> end_listeners_;
    std::map<int, AwaySeat> away_;               // by colour
    std::map<int, Standing> standing_at_start_;  // by colour
    RunningGameKeeper* keeper_ = nullptr;
    TimePoint last_kept_{};
    // A game carried on whose clocks wait for both players to be back.
    bool waiting_for_players_ = false;
    bool player_came_back_ = false;  // one of them came back since
    bool handed_over_ = false;
};

std::string color_text(int color);  // "black" or "white"

}  // namespace jorvo::server::realtime
