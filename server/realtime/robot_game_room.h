#pragma once
// A game between a user and an AI robot. The user's client computes the robot's stones and
// runs both clocks, and relays everything: both sides' moves, passes and resignations with
// their clock snapshots, and a "clock" snapshot every second. The room checks each stone
// against its own board (the record and the watchers depend on it), keeps the client's clocks,
// and passes it all on to the watchers; nothing goes back to the user, who already has it.
//
// The game outlives the user's connection and client: a user who logs in again within the grace
// period gets it back ("game_resume" with the robot's strength), restarts the robot's engine on
// the position and plays on; the client then sends what it played while the link was down.

#include <memory>
#include <optional>

#include "realtime/game_room.h"
#include "realtime/robot_roster.h"

namespace jorvo::server::realtime {

// What a robot game holds beyond what every game holds (seats, terms, moves and both clocks):
// with those, enough to build its room again and for the user's returning client to restart
// the robot where the game stands.
struct RobotGameState {
    int robot_color = WHITE;
    RobotStrength strength;
    // The room's kind: the user's client sends the robot's moves into a game on the server's
    // clocks (OffloadedRobotRoom), rather than relaying a game it times (RobotGameRoom).
    bool offloaded = false;
};

class RobotGameRoom : public GameRoom {
  public:
    RobotGameRoom(Hub& hub, int number, Seat black, Seat white, MatchSettings settings,
                  RobotGameState robot);

    const RobotGameState& robot_state() const { return robot_; }
    int robot_color() const { return robot_.robot_color; }
    // The robot's stones, its resignation and both clocks come from the user's own client: the
    // server cannot vouch for the result, so the game changes nobody's rating.
    bool rated() const override { return false; }
    const Seat& user() const { return seat(other_color(robot_.robot_color)); }
    const Seat& robot() const { return seat(robot_.robot_color); }

    void start() override;
    void handle_move(const std::string& from, const Json& message) override;
    void handle_pass(const std::string& from, const Json& message) override;
    // The user's own resignation, whoever is to move; the robot's carries its handle in `from`
    // and is taken only on the robot's turn (it resigns when asked for its move).
    void handle_resign(const std::string& from, const Json& message) override;
    void handle_clock(const std::string& from, const Json& message) override;
    // "game_end" or a Reset from the user while the game runs: the pairing ends. A side to
    // move whose clock was at its last second lost on time; otherwise the user left the game.
    void handle_abandon(const std::string& from) override;
    // The user's engine failed: nobody is to blame, and the game ends without a result.
    void handle_abort(const std::string& from, const std::string& reason) override;
    void player_disconnected(const std::string& handle) override;
    void player_returned(const std::string& handle) override;
    // The game for the user, with the robot's strength and the clocks the client last sent.
    std::optional<Json> resume_for(const std::string& handle) const override;
    // Kept in the storage as it goes, the robot's colour and strength with it: a server started
    // again builds the room anew (rebuild_robot_room) and the user, back within the grace
    // period, gets the game and plays on.
    Json kept_extra() const override;
    void carry_on(const RunningGameState& state) override;

  private:
    bool from_user(const std::string& from, const char* what);
    // Adopts the client's `clk`; values no clock can show are ignored.
    void take_clocks(const Json& message);
    bool out_of_time(int color) const;
    // The grace period of the user's lost connection ran out.
    void user_stayed_away();

    RobotGameState robot_;
    std::unique_ptr<HubTimer> away_grace_;
};

// The robot's part of a kept robot game ("room" names the kind of room), and back; nothing
// when `extra` is not a robot's.
Json kept_robot(const RobotGameState& robot);
std::optional<RobotGameState> read_kept_robot(const Json& extra);
// The room of a relayed robot game kept in the storage, or null when `state` is not one.
std::shared_ptr<GameRoom> rebuild_robot_room(Hub& hub, int number, Seat black, Seat white,
                                             const RunningGameState& state);

}  // namespace jorvo::server::realtime
