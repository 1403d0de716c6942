#include "realtime/connection_router.h"

#include <utility>

#include "logs/server_log.h"
#include "net/cloud_messages.h"

namespace jorvo::server::realtime {

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

bool is_game_message(const std::string& type) {
    // The robot's moves of an offloaded game keep their order with the user's own.
    return type == "move" || type == "pass" || type == "resign" || type == "clock" ||
           type == "bot_ready" || type == "bot_move" || type == "bot_pass";
}

}  // namespace

ConnectionRouter::ConnectionRouter(ToHub to_hub, std::string handle, Post to_connection)
    : to_hub_(std::move(to_hub)),
      handle_(std::move(handle)),
      to_connection_(std::move(to_connection)) {}

void ConnectionRouter::set_game(std::shared_ptr<GameInbox> game) {
    game_ = std::move(game);
}

void ConnectionRouter::deliver(const std::shared_ptr<Peer>& self, nlohmann::json message) {
    if (!holding_) return route(self, std::move(message));
    if (held_.size() >= kMaxHeld) {
        log()->warn("Refused from {}: too many messages while its game catches up", handle_);
        return;
    }
    held_.push_back(std::move(message));
}

void ConnectionRouter::route(const std::shared_ptr<Peer>& self, nlohmann::json message) {
    const auto type = net::cloud::message_type(message);
    if (game_ && is_game_message(type)) {
        // Messages still on their way to an earlier game go first.
        if (unsettled_ && unsettled_ != game_) return hold(self, std::move(message));
        unsettled_ = game_;
        return game_->take(handle_, self, std::move(message));
    }
    if (unsettled_) return hold(self, std::move(message));
    to_hub_(self, std::move(message));
}

void ConnectionRouter::hold(const std::shared_ptr<Peer>& self, nlohmann::json message) {
    holding_ = true;
    // The message waits in front of those that came after it.
    held_.push_front(std::move(message));
    // `self` keeps the connection, and with it this router, alive until then.
    const auto game = std::exchange(unsettled_, nullptr);
    game->after_events(
        [this, self, post = to_connection_] { post([this, self] { release(self); }); });
}

void ConnectionRouter::release(const std::shared_ptr<Peer>& self) {
    holding_ = false;
    while (!held_.empty() && !holding_) {
        auto next = std::move(held_.front());
        held_.pop_front();
        route(self, std::move(next));
    }
}

}  // namespace jorvo::server::realtime
