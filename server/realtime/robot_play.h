#pragma once
// Games against AI robots. A user who said "set_ai_preference" true is challenged by a robot
// from time to time, with the conditions of the user's "set_bot_conditions", while idle: not
// busy, not offering, not playing. The challenge is an ordinary "match_offer" from the robot to
// that user alone; it lapses like any offer, and a decline or a lapse lets the next one come
// after the interval again. Accepting it starts a robot game: one the user's client computes and
// times, or, for a client that reported a fast enough engine, an offloaded game on the server's
// clocks (see OffloadedRobotRoom). A robot account logged in through a client of its own and
// free to play is preferred as the challenger: its client plays it as an ordinary player, at
// the strength its match message names. "match_cancel" with reason "user"
// stops the challenges until the user is available again (a Reset, a finished game, the
// preference or availability sent anew); reason "timeout" leaves them running. On the hub's
// strand.

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "realtime/realtime_core.h"
#include "realtime/robot_engine.h"
#include "realtime/robot_messages.h"
#include "realtime/robot_roster.h"

namespace jorvo::server::realtime {

// The server configuration's `robot_challenge_interval_sec` (at least 1 s; 90 s without it).
std::chrono::milliseconds robot_challenge_interval(const nlohmann::json& server_config);

class RobotPlay {
  public:
    explicit RobotPlay(RealtimeCore& core);
    RobotPlay(const RobotPlay&) = delete;
    RobotPlay& operator=(const RobotPlay&) = delete;

    const RobotRoster& roster() const { return roster_; }

  private:
    struct Challenge {
        std::string robot;
        MatchSettings terms;
        std::unique_ptr<HubTimer> lapse;
        bool account = false;  // a robot account playing through its own client
        RobotStrength strength;
    };
    struct Follower {
        bool ai_enabled = false;
        BotConditions conditions;
        std::unique_ptr<HubTimer> next_challenge;
        std::optional<Challenge> challenge;
    };

    void set_preference(Member& member, const Json& message);
    void set_conditions(Member& member, const Json& message);
    bool accept(Member& member, const Json& message);
    bool decline(Member& member, const Json& message);

    // Starts the wait for the next challenge unless one is already waiting or open.
    void arm(const std::string& handle);
    void disarm(const std::string& handle);
    void challenge_due(const std::string& handle);
    bool available(const Member& member) const;
    const Robot* pick_robot(const Member& member);
    // A connected robot account free for a challenge, nearest to the user's rating.
    std::optional<Robot> pick_account(const Member& member);
    bool challenges_open_from(const std::string& robot) const;
    // Takes back the open challenge, telling the user's lists to drop it.
    void withdraw(const std::string& handle);
    void challenge_lapsed(const std::string& handle);
    void start_game(Member& member, const Robot& robot, const MatchSettings& terms);
    void start_account_game(Member& member, const std::string& account, const MatchSettings& terms,
                            const RobotStrength& strength);
    // "bot_ready", "bot_move" and "bot_pass" go to the sender's offloaded robot game.
    void route_robot_message(Member& member, const std::string& type, const Json& message);

    RealtimeCore& core_;
    RobotRoster roster_;
    // Users who sent an AI preference or robot conditions, by handle, kept across reconnections.
    std::map<std::string, Follower> followers_;
    std::mt19937 random_{std::random_device{}()};
    // The server's own engine for robots of offloaded games it took over.
    std::shared_ptr<RobotEngine> engine_;
};

// Installs robot play on the hub; the result keeps it alive.
std::shared_ptr<void> install_robots(RealtimeCore& core);

}  // namespace jorvo::server::realtime
