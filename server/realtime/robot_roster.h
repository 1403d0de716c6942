#pragma once
// The AI robots the server offers: robot accounts (flagged as robots, with "AIロボ" in the
// handle) that the administrator listed with a strength in the server configuration, under
// "robots": {"AIロボ初段": {"visits": 200, "human_profile": "rank_1d"}, ...}. They are online all
// the time without a connection. The list is read again every half minute, so an edit of the
// configuration or a new robot account shows without a restart. On the hub's strand.

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "net/cloud_messages.h"
#include "realtime/hub.h"

namespace jorvo::server::realtime {

// What the client's engine needs to play as the robot.
struct RobotStrength {
    int visits = 50;
    std::string human_profile;  // empty: plain engine play
    double human_lambda = 100000000;
    int fallback_visits = 50;

    friend bool operator==(const RobotStrength&, const RobotStrength&) = default;
};

struct Robot {
    std::string handle;
    double elo = 0;
    std::string rank;  // as the online list shows it
    RobotStrength strength;

    friend bool operator==(const Robot&, const Robot&) = default;
};

inline constexpr const char* kRobotMark = "AIロボ";

// The "robots" object of the server configuration, handle to strength. Entries whose handle
// lacks the robot mark are left out; unusable values take the defaults. A human profile goes
// into the clients' engine commands, so only plain profile names pass.
std::map<std::string, RobotStrength> read_robot_strengths(const nlohmann::json& server_config);

// The strength a robot account that logs in through a client plays at: its entry under
// "robot_accounts" of the server configuration (read as a robot's), the defaults without one.
RobotStrength robot_account_strength(const nlohmann::json& server_config,
                                     const std::string& handle);

class RobotRoster {
  public:
    explicit RobotRoster(Hub& hub);
    RobotRoster(const RobotRoster&) = delete;
    RobotRoster& operator=(const RobotRoster&) = delete;

    // Reads the configuration and looks the accounts up (off the strand), then adopts the
    // result and tells everyone when the list changed. Repeats itself every half minute.
    void refresh();
    const std::vector<Robot>& robots() const { return robots_; }
    const Robot* find(const std::string& handle) const;
    std::vector<net::cloud::OnlineUser> online_entries() const;

  private:
    void adopt(std::vector<Robot> robots);

    Hub& hub_;
    std::vector<Robot> robots_;
    HubTimer refresh_timer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace jorvo::server::realtime
