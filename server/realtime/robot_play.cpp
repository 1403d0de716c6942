#include "realtime/robot_play.h"

#include <algorithm>
#include <cmath>

#include "base/server_settings.h"
#include "logs/server_log.h"
#include "net/cloud_messages.h"
#include "realtime/robot_game_room.h"

namespace jorvo::server::realtime {

namespace cloud = jorvo::net::cloud;

namespace {

auto& log() {
    static auto channel = server_channel("server.robots");
    return channel;
}

constexpr auto kDefaultInterval = std::chrono::seconds(90);
// Robots whose rating is closest to the user's take turns at challenging.
constexpr std::size_t kNearestRobots = 3;

std::string text_field(const Json& message, const char* key) {
    auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json settings_object(const std::function<nlohmann::json()>& source) {
    return source ? source() : Json::object();
}

}  // namespace

std::chrono::milliseconds robot_challenge_interval(const nlohmann::json& server_config) {
    if (!server_config.is_object()) return kDefaultInterval;
    auto found = server_config.find("robot_challenge_interval_sec");
    if (found == server_config.end()) return kDefaultInterval;
    auto seconds = setting_as_number(*found);
    if (!seconds || !std::isfinite(*seconds)) return kDefaultInterval;
    const double bounded = std::clamp(*seconds, 1.0, 24.0 * 3600);
    return std::chrono::milliseconds(static_cast<long long>(bounded * 1000));
}

RobotPlay::RobotPlay(RealtimeCore& core) : core_(core), roster_(core.hub) {
    auto& hub = core_.hub;
    hub.add_handler("set_ai_preference", [this](Member& member, const Json& message) {
        set_preference(member, message);
        return true;
    });
    hub.add_handler("set_bot_conditions", [this](Member& member, const Json& message) {
        set_conditions(member, message);
        return true;
    });
    hub.add_first_handler("match_accept", [this](Member& member, const Json& message) {
        return accept(member, message);
    });
    hub.add_first_handler("match_decline", [this](Member& member, const Json& message) {
        return decline(member, message);
    });
    // Availability as the client reports it; the hub's own handler records it after this.
    hub.add_first_handler("set_busy", [this](Member& member, const Json& message) {
        auto on = message.find("on");
        if (on != message.end() && on->is_boolean()) {
            if (on->get<bool>()) {
                withdraw(member.handle);
            } else {
                arm(member.handle);
            }
        }
        return false;
    });
    // A user who starts offering a game is no longer waiting for a robot.
    hub.add_first_handler("match_offer_broadcast", [this](Member& member, const Json&) {
        withdraw(member.handle);
        return false;
    });
    hub.add_first_handler("reset_state", [this](Member& member, const Json&) {
        withdraw(member.handle);
        arm(member.handle);
        return false;
    });
    core_.offers.on_cancel([this](Member& member, const std::string& reason) {
        if (reason == "user") disarm(member.handle);
    });
    // A client that comes back after a lost connection does not send its preference again:
    // it is kept, and only the challenges pause while the user is away.
    hub.on_member_left([this](Member& member) {
        withdraw(member.handle);
        disarm(member.handle);
    });
    hub.on_member_joined([this](Member& member, bool) {
        // A challenge sent to an earlier connection is unknown to this one.
        if (auto found = followers_.find(member.handle); found != followers_.end()) {
            found->second.challenge.reset();
        }
        arm(member.handle);
    });
    core_.rooms.on_game_started([this](GameRoom& room) {
        for (const auto* seat : {&room.black(), &room.white()}) {
            withdraw(seat->handle);
            disarm(seat->handle);
        }
    });
    core_.rooms.on_game_ended([this](GameRoom& room) {
        for (const auto* seat : {&room.black(), &room.white()}) arm(seat->handle);
    });
    roster_.refresh();
}

void RobotPlay::set_preference(Member& member, const Json& message) {
    auto enabled = message.find("ai_enabled");
    if (enabled == message.end() || !enabled->is_boolean()) {
        return core_.hub.refuse(member, "set_ai_preference without a flag");
    }
    if (member.is_bot) return;  // robots are not challenged by robots
    auto& follower = followers_[member.handle];
    follower.ai_enabled = enabled->get<bool>();
    if (follower.ai_enabled) {
        arm(member.handle);
    } else {
        withdraw(member.handle);
        disarm(member.handle);
    }
}

void RobotPlay::set_conditions(Member& member, const Json& message) {
    auto conditions = read_bot_conditions(message);
    if (!conditions) return core_.hub.refuse(member, "set_bot_conditions with unusable values");
    followers_[member.handle].conditions = *conditions;
}

void RobotPlay::arm(const std::string& handle) {
    auto found = followers_.find(handle);
    if (found == followers_.end() || !found->second.ai_enabled) return;
    auto& follower = found->second;
    if (follower.challenge || (follower.next_challenge && follower.next_challenge->pending())) {
        return;
    }
    if (!follower.next_challenge) follower.next_challenge = std::make_unique<HubTimer>(core_.loop);
    const auto interval =
        robot_challenge_interval(settings_object(core_.hub.services().server_config));
    follower.next_challenge->start(interval, [this, handle] { challenge_due(handle); });
}

void RobotPlay::disarm(const std::string& handle) {
    auto found = followers_.find(handle);
    if (found != followers_.end() && found->second.next_challenge) {
        found->second.next_challenge->cancel();
    }
}

bool RobotPlay::available(const Member& member) const {
    return !member.busy && !member.is_bot && !member.tournament &&
           !core_.rooms.playing(member.handle) && !core_.offers.has_offer(member.handle);
}

const Robot* RobotPlay::pick_robot(const Member& member) {
    std::vector<const Robot*> candidates;
    for (const auto& robot : roster_.robots()) {
        // A robot account logged in on a client of its own plays there, not here.
        if (!core_.hub.member(robot.handle)) candidates.push_back(&robot);
    }
    if (candidates.empty()) return nullptr;
    std::sort(candidates.begin(), candidates.end(), [&](const Robot* a, const Robot* b) {
        return std::fabs(a->elo - member.elo) < std::fabs(b->elo - member.elo);
    });
    const auto nearest = std::min(candidates.size(), kNearestRobots);
    std::uniform_int_distribution<std::size_t> pick(0, nearest - 1);
    return candidates[pick(random_)];
}

void RobotPlay::challenge_due(const std::string& handle) {
    auto found = followers_.find(handle);
    auto* member = core_.hub.member(handle);
    if (found == followers_.end() || !member || !found->second.ai_enabled) return;
    auto& follower = found->second;
    const Robot* robot = available(*member) ? pick_robot(*member) : nullptr;
    if (!robot) return arm(handle);  // not now; try again after the interval
    const auto terms =
        challenge_terms(follower.conditions, settings_object(core_.hub.services().public_settings));
    Challenge challenge{robot->handle, terms, std::make_unique<HubTimer>(core_.loop)};
    challenge.lapse->start(std::chrono::duration_cast<std::chrono::milliseconds>(
                               core_.hub.services().settings().offer_timeout),
                           [this, handle] { challenge_lapsed(handle); });
    follower.challenge = std::move(challenge);
    log()->info("{} challenges {}", robot->handle, handle);
    core_.hub.send(*member, cloud::match_offer({robot->handle, robot->rank, robot->elo, terms}));
}

void RobotPlay::withdraw(const std::string& handle) {
    auto found = followers_.find(handle);
    if (found == followers_.end() || !found->second.challenge) return;
    const auto robot = found->second.challenge->robot;
    found->second.challenge.reset();
    core_.hub.send_to(handle, cloud::match_cancelled(robot));
}

void RobotPlay::challenge_lapsed(const std::string& handle) {
    withdraw(handle);
    arm(handle);
}

bool RobotPlay::decline(Member& member, const Json& message) {
    const auto target = text_field(message, "target");
    if (!roster_.find(target)) return false;
    auto found = followers_.find(member.handle);
    if (found != followers_.end() && found->second.challenge &&
        found->second.challenge->robot == target) {
        found->second.challenge.reset();
        arm(member.handle);
    }
    return true;
}

bool RobotPlay::accept(Member& member, const Json& message) {
    const auto target = text_field(message, "target");
    const Robot* robot = roster_.find(target);
    if (!robot) return false;  // an offer between people
    if (core_.rooms.playing(member.handle)) {
        core_.hub.refuse(member, "match_accept while playing");
        return true;
    }
    auto found = followers_.find(member.handle);
    if (found == followers_.end() || !found->second.challenge ||
        found->second.challenge->robot != target) {
        // The challenge lapsed or was taken back: the user's lists drop it.
        core_.hub.send(member, cloud::match_cancelled(target));
        return true;
    }
    const auto terms = found->second.challenge->terms;
    found->second.challenge.reset();
    start_game(member, *robot, terms);
    return true;
}

void RobotPlay::start_game(Member& member, const Robot& robot, const MatchSettings& terms) {
    // The user's own open offer, if any, ends with the pairing.
    core_.offers.withdraw(member.handle, "playing a robot");
    // The rating the server holds, not the one the acceptance claims: the game is rated from it.
    Seat user{member.handle, member.elo, member.rank, false};
    Seat robot_seat{robot.handle, robot.elo, robot.rank, true};
    const bool robot_black = std::bernoulli_distribution(0.5)(random_);
    const int robot_color = robot_black ? BLACK : WHITE;
    auto room = std::make_shared<RobotGameRoom>(
        core_.hub, core_.rooms.next_number(), robot_black ? robot_seat : user,
        robot_black ? user : robot_seat, terms, robot_color);
    core_.hub.send(member, robot_match_accepted(robot, !robot_black));
    core_.rooms.add(room);
}

std::shared_ptr<void> install_robots(RealtimeCore& core) {
    return std::make_shared<RobotPlay>(core);
}

}  // namespace jorvo::server::realtime
