/*
 * Keeps the list of robots the server presents as online. Every refresh reads the configured
 * strengths, looks up each robot's account in storage away from the hub's loop, and posts the
 * finished list back to the loop, where adopt replaces the old one. The hub's presence list draws
 * on the current robots, and the two free functions read strengths for roster robots and for robot
 * accounts through the same entry reader. Pointers returned by find last only until the next list
 * is adopted.
 */
#include "realtime/robot_roster.h"

#include <cctype>
#include <cmath>

#include "core/ratings.h"
#include "logs/server_log.h"

namespace jorvo::server::realtime {

namespace {

auto& log() {
    static auto channel = server_channel("server.robots");
    return channel;
}

// Also the longest a changed configuration or account normally waits before it is picked up.
constexpr auto kRefreshEvery = std::chrono::seconds(30);
constexpr int kMostVisits = 1'000'000;

std::optional<int> visits_of(const nlohmann::json& entry, const char* key) {
    auto found = entry.find(key);
    if (found == entry.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    // Checked before the cast, so the value fits an int. 0.5 is refused, while 2.9 passes and is
    // cut to 2.
    if (!std::isfinite(value) || value < 1 || value > kMostVisits) return std::nullopt;
    return static_cast<int>(value);
}

bool plain_profile_name(const std::string& text) {
    if (text.size() > 64) return false;
    // Read as unsigned char because isalnum is undefined for the negative values a plain char can
    // hold with non-ASCII text.
    for (const unsigned char c : text) {
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
    }
    return true;
}

std::string shown_rank(const UserRecord& user) {
    // A positive rating decides the rank, rounded first: 1499.6 is converted as 1500. Without one,
    // the stored rank is shown.
    if (user.elo > 0) return elo_to_display_rank(static_cast<int>(std::lround(user.elo)), "ja");
    return user.rank;
}

RobotStrength read_strength(const std::string& handle, const nlohmann::json& entry) {
    RobotStrength strength;
    if (entry.is_object()) {
        strength.visits = visits_of(entry, "visits").value_or(strength.visits);
        // Defaults to the visits read just above, so the order matters: an entry with 400 visits
        // and no fallback gets 400 for both.
        strength.fallback_visits = visits_of(entry, "fallback_visits").value_or(strength.visits);
        if (auto profile = entry.find("human_profile");
            profile != entry.end() && profile->is_string()) {
            const auto& text = profile->get_ref<const std::string&>();
            if (plain_profile_name(text)) {
                strength.human_profile = text;
            } else {
                log()->warn("Robot {}: unusable human profile ignored", handle);
            }
        }
        if (auto lambda = entry.find("human_lambda");
            lambda != entry.end() && lambda->is_number() && std::isfinite(lambda->get<double>()) &&
            lambda->get<double>() > 0) {
            strength.human_lambda = lambda->get<double>();
        }
    } else {
        // An entry that is not an object counts as a robot with default strength, with the same
        // rule that the fallback equals the visits.
        strength.fallback_visits = strength.visits;
    }
    return strength;
}

}  // namespace

std::map<std::string, RobotStrength> read_robot_strengths(const nlohmann::json& server_config) {
    std::map<std::string, RobotStrength> strengths;
    if (!server_config.is_object()) return strengths;
    auto list = server_config.find("robots");
    if (list == server_config.end() || !list->is_object()) return strengths;
    for (const auto& [handle, entry] : list->items()) {
        if (handle.find(kRobotMark) == std::string::npos) {
            log()->warn("Robot {} left out: a robot's handle carries {}", handle, kRobotMark);
            continue;
        }
        strengths.emplace(handle, read_strength(handle, entry));
    }
    return strengths;
}

// Unlike the roster's reader, this one does not require the robot mark in the handle. A missing
// list or entry gives the default strength.
RobotStrength robot_account_strength(const nlohmann::json& server_config,
                                     const std::string& handle) {
    if (!server_config.is_object()) return {};
    auto list = server_config.find("robot_accounts");
    if (list == server_config.end() || !list->is_object()) return {};
    auto entry = list->find(handle);
    if (entry == list->end()) return {};
    return read_strength(handle, *entry);
}

RobotRoster::RobotRoster(Hub& hub) : hub_(hub), refresh_timer_(hub.loop()) {
    // Registers the robots as a source of online users. The list stays empty until the first
    // refresh, which the owner has to start.
    hub_.add_presence_source([this] { return online_entries(); });
}

const Robot* RobotRoster::find(const std::string& handle) const {
    for (const auto& robot : robots_) {
        if (robot.handle == handle) return &robot;
    }
    return nullptr;
}

std::vector<net::cloud::OnlineUser> RobotRoster::online_entries() const {
    std::vector<net::cloud::OnlineUser> entries;
    entries.reserve(robots_.size());
    for (const auto& robot : robots_) entries.push_back({robot.handle, true, robot.rank});
    return entries;
}

void RobotRoster::refresh() {
    // Restarted before anything else, so the early returns below skip one round but never end the
    // cycle.
    refresh_timer_.start(kRefreshEvery, [this] { refresh(); });
    auto& services = hub_.services();
    const auto config =
        services.server_config ? services.server_config() : nlohmann::json::object();
    auto strengths = read_robot_strengths(config);
    if (!services.run_blocking) return;
    // A weak pointer does not keep the roster alive; once it expires, the background work and the
    // posted step stop.
    std::weak_ptr<bool> alive = alive_;
    services.run_blocking([this, alive, strengths = std::move(strengths)] {
        std::vector<Robot> robots;
        for (const auto& [handle, strength] : strengths) {
            if (alive.expired()) return;
            auto user = hub_.services().storage.find_user(handle);
            // One failed lookup gives up the whole round, and the next refresh tries again.
            if (user.failed) return;  // keep the current list rather than empty it
            if (!user.value) {
                log()->warn("Robot {} has no account", handle);
                continue;
            }
            if (!user.value->is_bot) {
                log()->warn("Robot {} left out: its account is not marked as a robot", handle);
                continue;
            }
            robots.push_back(
                {user.value->handle_name, user.value->elo, shown_rank(*user.value), strength});
        }
        if (alive.expired()) return;
        // The list is handed to the hub's loop instead of being stored from the background work,
        // because the hub's handlers read it there.
        hub_.loop().post([this, alive, robots = std::move(robots)]() mutable {
            if (!alive.expired()) adopt(std::move(robots));
        });
    });
}

void RobotRoster::adopt(std::vector<Robot> robots) {
    // The strengths come from a map sorted by handle, so an unchanged set arrives in the same
    // order, compares equal and causes no broadcast.
    if (robots == robots_) return;
    robots_ = std::move(robots);
    log()->info("{} robot(s) online", robots_.size());
    hub_.broadcast_presence();
}

}  // namespace jorvo::server::realtime
