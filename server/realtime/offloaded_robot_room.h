#pragma once
// A game between a user and an AI robot whose moves the user's own client computes: an
// ordinary server game (the server's clocks, rules, watchers and ending) in which the robot's
// stones arrive as "bot_move"/"bot_pass" from the user's connection and go to both sides as
// ordinary "move"/"pass". The clocks wait for the client's "bot_ready". When that client goes
// away, never gets ready or lets the robot's turn run too long, the server plays the robot
// with its own engine for the rest of the game ("offload_takeover" to a client still there).
// Nothing the client says is taken on trust: only the user may speak for the robot, only on
// the robot's turn and only while the game is still offloaded.
//
// A robot taken over because the user's connection was lost goes back to the user's client when
// it returns: its "game_resume" names the robot's strength, and its "bot_ready" hands the robot
// back. An engine that fails on that client ends the game without a result ("game_abort").

#include <memory>
#include <optional>
#include <string>

#include "realtime/game_room.h"
#include "realtime/robot_game_room.h"
#include "realtime/robot_offload.h"
#include "realtime/robot_roster.h"

namespace jorvo::server::realtime {

class RobotEngine;

class OffloadedRobotRoom : public GameRoom {
  public:
    OffloadedRobotRoom(Hub& hub, int number, Seat black, Seat white, MatchSettings settings,
                       RobotGameState robot, OffloadSettings limits,
                       std::weak_ptr<RobotEngine> engine);

    const RobotGameState& robot_state() const { return robot_; }
    int robot_color() const { return robot_.robot_color; }
    const Seat& user() const { return seat(other_color(robot_.robot_color)); }
    const Seat& robot() const { return seat(robot_.robot_color); }
    // False once the server plays the robot itself.
    bool offloaded() const { return offloaded_; }
    // The server plays the robot only while the user's client is away: it returns to the user's
    // client once that is back and ready.
    bool returns_to_user() const { return offloaded_ || taken_for_absence_; }
    // The robot's moves (and whether it lets its clock run out) are the user's client's: the
    // server checks only that they are legal, not that they are the robot's. A takeover later
    // cannot vouch for the moves before it, and the game was announced unrated at its start, so
    // it stays unrated whoever plays the robot in the end.
    bool rated() const override { return false; }

    void start() override;
    void handle_move(const std::string& from, const Json& message) override;
    void handle_pass(const std::string& from, const Json& message) override;
    void player_disconnected(const std::string& handle) override;
    void handle_robot_message(const std::string& from, const std::string& type,
                              const Json& message) override;
    // The user's engine failed while it was meant to play the robot: no result, not rated.
    void handle_abort(const std::string& from, const std::string& reason) override;
    // The game for the user; while the robot returns to the user's client, with its strength.
    std::optional<Json> resume_for(const std::string& handle) const override;
    // Kept in the storage as it goes, with the robot's colour and strength and whether the
    // robot goes back to the user's client. Carried on, the clocks stand until the user is back
    // (and, when its client plays the robot, ready); the server holds the robot meanwhile.
    Json kept_extra() const override;
    void carry_on(const RunningGameState& state) override;
    void player_returned(const std::string& handle) override;

  private:
    void robot_ready(const std::string& from);
    bool may_speak_for_robot(const std::string& from, const std::string& what);
    void robot_move(const std::string& from, const Json& message);
    void robot_pass(const std::string& from);
    void play_robot_stone(int x, int y);
    void play_robot_pass();
    void start_clocks();
    // The robot's turn began (or the game was taken over during it).
    void robot_turn();
    void take_over(const std::string& why, bool tell_user);
    // The user's client is back and ready: it plays the robot again.
    void hand_back(const std::string& from);
    void ask_engine();
    // The user is back in a game carried on: the clocks start, or wait for its client's
    // "bot_ready" when that client plays the robot.
    void user_back();
    void engine_answered(std::size_t moves_then, std::optional<std::string> move);

    RobotGameState robot_;
    OffloadSettings limits_;
    std::weak_ptr<RobotEngine> engine_;
    bool offloaded_ = true;
    bool taken_for_absence_ = false;        // taken over because the user's connection was lost
    bool held_ = true;                      // the clocks wait for "bot_ready"
    bool engine_asked_ = false;             // a search of the server's engine is on its way
    std::unique_ptr<HubTimer> wait_timer_;  // the ready limit, then each robot turn's limit
    bool waiting_for_user_ = false;         // carried on: the clocks wait for the user
};

// The room of an offloaded robot game kept in the storage, or null when `state` is not one.
std::shared_ptr<GameRoom> rebuild_offloaded_robot_room(Hub& hub, int number, Seat black, Seat white,
                                                       const RunningGameState& state,
                                                       OffloadSettings limits,
                                                       std::weak_ptr<RobotEngine> engine);

}  // namespace jorvo::server::realtime
