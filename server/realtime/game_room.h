#pragma once
// One running game between two seats, on the hub's strand. The room keeps the rules (GoGame)
// and both clocks, takes the players' moves, passes and resignations, and sends what happened
// to the players and to its observers (spectators). A game between people runs on the
// server's clocks: each move costs the time measured since the turn began, "clock" snapshots
// go out as the side to move's clock passes each whole second, the game ends on time the
// moment a clock runs out, and a disconnected player's seat is held for the grace period.
//
// Other kinds of game (robots, whose client owns the clock) derive from it and override the
// virtual input handlers; the observers, seats, clocks and ending are shared.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/go_game.h"
#include "core/match_settings.h"
#include "core/time_control.h"
#include "realtime/hub_loop.h"
#include "realtime/measured_clock.h"
#include "realtime/member.h"

namespace jorvo::server::realtime {

class Hub;
using Json = nlohmann::json;

struct Seat {
    std::string handle;
    double elo = 0;
    std::string rank;
    bool is_bot = false;
};

// How a game ended, as far as the server knows it.
enum class GameEnding { None, Passes, Resignation, Timeout, Disconnection, Abandoned };

class GameRoom : public std::enable_shared_from_this<GameRoom> {
  public:
    GameRoom(Hub& hub, int number, Seat black, Seat white, MatchSettings settings);
    virtual ~GameRoom();
    GameRoom(const GameRoom&) = delete;
    GameRoom& operator=(const GameRoom&) = delete;

    // ---- what the room is ----
    int number() const { return number_; }
    const Seat& black() const { return black_; }
    const Seat& white() const { return white_; }
    const Seat& seat(int color) const;
    // BLACK or WHITE for a player of this game.
    std::optional<int> color_of(const std::string& handle) const;
    const MatchSettings& settings() const { return settings_; }
    const GoGame& game() const { return game_; }
    // Both clocks as a `clk` object.
    Json clock_snapshot() const;
    bool finished() const { return ending_ != GameEnding::None; }
    GameEnding ending() const { return ending_; }
    // The result text the server holds: decided at once for a resignation, a time-out or a
    // disconnection; for a game ended by passes, the referee's count once it is in (empty
    // until then, and when nothing could count it).
    const std::string& decided_result() const { return decided_result_; }
    // The referee's count of a game ended by passes ("持碁" for a draw).
    void set_counted_result(std::string result);
    // "tournament" for a tournament game; anything else is a normal game.
    std::string kind = "normal";
    // Set once a player's record of the finished game is kept (or being kept): one per game.
    bool record_kept = false;

    // The rating and display rank the server holds for a player: the account's current ones
    // while the player is online, else those it had when the game started.
    struct Standing {
        double elo = 0;
        std::string rank;
    };
    Standing standing(int color) const;
    // The whole game for a player who logs in again while it runs ("game_resume"); nothing
    // for anyone else or a finished game.
    virtual std::optional<Json> resume_for(const std::string& handle) const;

    // ---- observers (spectators) ----
    // Called with every message the room sends to anyone, after the players have it.
    using Observer = std::function<void(const GameRoom& room, const Json& message)>;
    int add_observer(Observer observer);
    void remove_observer(int id);

    // Called once when the game ends, after the final messages went out.
    using EndListener = std::function<void(GameRoom& room)>;
    void on_end(EndListener listener);

    // ---- input, on the strand ----
    virtual void start();
    virtual void handle_move(Member& from, const Json& message);
    virtual void handle_pass(Member& from, const Json& message);
    virtual void handle_resign(Member& from, const Json& message);
    // "clock" from a player: the server keeps the clocks of a game between people.
    virtual void handle_clock(Member& from, const Json& message);
    // The player left the game without resigning (Reset, "game_end" while it runs).
    virtual void handle_abandon(Member& from);
    virtual void player_disconnected(const std::string& handle);
    virtual void player_returned(const std::string& handle);

  protected:
    Hub& hub() { return hub_; }
    // The side that sent the message may act for `color`: its player, and not a finished game.
    bool may_act(Member& from, int color, const char* what);
    // To the player of `color` when online; always to the observers.
    void send_to(int color, const Json& message);
    void send_to_both(const Json& message);
    void notify_observers(const Json& message);
    void finish(GameEnding ending, std::string decided_result);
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
    MeasuredClock& clock_of(int color) { return color == BLACK ? black_clock_ : white_clock_; }
    const MeasuredClock& clock_of(int color) const {
        return color == BLACK ? black_clock_ : white_clock_;
    }

    Hub& hub_;
    const int number_;
    Seat black_;
    Seat white_;
    MatchSettings settings_;
    GoGame game_;
    MeasuredClock black_clock_;
    MeasuredClock white_clock_;
    // When the side to move's turn began; empty while the clocks are stopped.
    std::optional<TimePoint> turn_began_;
    HubTimer tick_timer_;
    GameEnding ending_ = GameEnding::None;
    std::string decided_result_;

  private:
    struct AwaySeat {
        std::unique_ptr<HubTimer> grace;
    };
    void grace_expired(int color);

    std::map<int, Observer> observers_;
    int next_observer_ = 1;
    std::vector<EndListener> end_listeners_;
    std::map<int, AwaySeat> away_;               // by colour
    std::map<int, Standing> standing_at_start_;  // by colour
};

std::string color_text(int color);  // "black" or "white"

}  // namespace jorvo::server::realtime
