/*
 * Builds the real-time core, passes upgraded connections to its hub and brings calls from the rest
 * of the server onto the hub loop. Rating changes, revoked logins and the carrying on or handing
 * over of games are posted to that loop, so callers on other threads don't touch the hub or rooms
 * directly. Whether node_ is set decides if starting, stopping and the Redis questions concern one
 * process or a service of several; it has to be settled before other threads call in, since it is
 * read without a lock.
 */
#include "realtime/realtime_server.h"

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <future>

#include "cluster/cluster_node.h"
#include "http/upgrade_request.h"
#include "logs/server_log.h"
#include "realtime/login_recheck.h"
#include "realtime/realtime_core.h"
#include "realtime/robot_play.h"
#include "realtime/tournament_play.h"
#include "realtime/watching.h"
#include "realtime/ws_address.h"
#include "realtime/ws_session.h"

namespace jorvo::server::realtime {

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

class RealtimeDoor : public WebSocketDoor {
  public:
    explicit RealtimeDoor(std::shared_ptr<RealtimeCore> core) : core_(std::move(core)) {}

    bool claims(std::string_view path) const override { return path.starts_with(kWebSocketPrefix); }

    // The token never reaches a log line.
    std::string loggable(std::string_view path) const override {
        // The min keeps a path shorter than the prefix from being cut past its end, which would be
        // undefined. With a prefix of "/ws/", "/ws/ann/abc" becomes "/ws/ann/…".
        path.remove_prefix(std::min(path.size(), kWebSocketPrefix.size()));
        return std::string(kWebSocketPrefix) + std::string(path.substr(0, path.find('/'))) + "/…";
    }

    void take_over(UpgradeRequest&& request) override {
        // This pointer leads to the hub but shares ownership of the whole core, so a session also
        // keeps the loop, rooms and features alive.
        start_ws_session(std::move(request), std::shared_ptr<Hub>(core_, &core_->hub));
    }

  private:
    std::shared_ptr<RealtimeCore> core_;
};

}  // namespace

// Members are built in the order the struct declares them, and each takes references to earlier
// ones, so reordering the declarations would hand out unbuilt objects. Features come last because
// they receive the finished core.
RealtimeCore::RealtimeCore(boost::asio::io_context& io, RealtimeServices services)
    : loop(io),
      hub(loop, std::move(services)),
      rooms(hub),
      offers(hub, rooms),
      member_messages(hub, rooms, offers) {
    // Feature modules install themselves here, e.g.:
    //   features.push_back(install_spectating(*this));
    features.push_back(install_spectating(*this));
    features.push_back(install_robots(*this));
    features.push_back(install_tournaments(*this));
    features.push_back(install_login_recheck(*this));
}

RealtimeServer::RealtimeServer(boost::asio::io_context& io, RealtimeServices services)
    : core_(std::make_shared<RealtimeCore>(io, std::move(services))) {}

RealtimeServer::~RealtimeServer() = default;

bool RealtimeServer::join_service(const std::string& url, const std::string& secret,
                                  std::string& error) {
    node_ = cluster::ClusterNode::join(*core_, url, secret, error);
    if (!node_) return false;
    // Its handlers on the hub stay valid as long as the hub.
    core_->features.push_back(node_);
    return true;
}

void RealtimeServer::carry_on_kept_games() {
    auto& rooms = core_->rooms;
    const auto from = node_ ? std::optional<std::string>(std::string()) : std::nullopt;
    // Read on the calling thread, before the server runs; only the resulting games go to the loop.
    const auto taken =
        core_->hub.services().storage.take_running_games(rooms.keeper().owner(), from);
    if (taken.failed || !taken.value) {
        log()->error("The games kept in the storage could not be read; they do not go on");
        return;
    }
    if (taken.value->empty()) return;
    log()->info("{} game(s) kept in the storage go on", taken.value->size());
    core_->loop.post([core = core_, games = *taken.value] { core->rooms.carry_on(games); });
}

void RealtimeServer::stop_games() {
    constexpr auto kLimit = std::chrono::seconds(5);
    if (node_) return node_->leave(kLimit);
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    // Shared with the posted callbacks, because they may still run after the wait below has given
    // up and this function has returned.
    auto handed = std::make_shared<std::promise<void>>();
    auto done = handed->get_future();
    core_->loop.post(
        [core = core_, handed] { core->rooms.hand_over_all([handed] { handed->set_value(); }); });
    // Both waits draw on one deadline: if the handover takes 2 of the 5 seconds, 3 are left for
    // the writing.
    if (done.wait_until(deadline) != std::future_status::ready ||
        !core_->rooms.keeper().wait_until_written(
            std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()))) {
        log()->warn("Stopping: the running games were not all kept in time");
    }
}

std::optional<bool> RealtimeServer::redis_link_up() const {
    if (!node_) return std::nullopt;
    return node_->link_up();
}

std::optional<bool> RealtimeServer::redis_answers() {
    if (!node_) return std::nullopt;
    return node_->redis_answers();
}

std::shared_ptr<WebSocketDoor> RealtimeServer::door() const {
    return std::make_shared<RealtimeDoor>(core_);
}

void RealtimeServer::rating_changed(const std::string& handle, double elo) {
    core_->loop.post([core = core_.get(), node = node_, handle, elo] {
        core->hub.rating_changed(handle, elo);
        if (node) node->rating_changed(handle, elo);
    });
}

void RealtimeServer::logins_revoked(const std::string& handle) {
    core_->loop.post([core = core_.get(), node = node_, handle] {
        core->hub.logins_revoked(handle);
        if (node) node->logins_revoked(handle);
    });
}

}  // namespace jorvo::server::realtime
