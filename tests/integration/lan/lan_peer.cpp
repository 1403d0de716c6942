/*
 * Plays one side of a LAN game for tests, over a real socket and without a window. Hosting and
 * joining both end in start_game(), which wraps the connected socket in a NetworkGame whose
 * callbacks fill the inbox or mark the connection lost. Those callbacks, the test's waits and the
 * optional clock thread share state under mutex_ and wake each other through changed_. Call host()
 * or join() before send(), and keep_clocks() once a game exists.
 */
#include "lan_peer.h"

#include "net/cloud_messages.h"
#include "net/lan/lan_socket.h"

namespace jorvo::test {

namespace lan = net::lan;

LanPeer::LanPeer(std::string name, std::string rank, double elo)
    : name_(std::move(name)), rank_(std::move(rank)), elo_(elo) {}

// The clock thread sends through game_, so it is joined before the game is stopped and the members
// go.
LanPeer::~LanPeer() {
    ticking_ = false;
    changed_.notify_all();
    if (clock_thread_.joinable()) clock_thread_.join();
    if (server_) server_->stop();
    leave();
}

bool LanPeer::host(const MatchSettings& conditions, bool joiner_black,
                   const lan::LanEndpoints& endpoints) {
    server_ = std::make_unique<lan::GameServer>(
        name_, rank_, elo_, conditions,
        [this, conditions, joiner_black, endpoints](lan::Socket socket, const std::string&,
                                                    const lan::MatchAccept& accept) {
            lan::send_datagram(endpoints.broadcast_address, endpoints.taken_port,
                               lan::match_taken_datagram({name_, accept.name}));
            // Sent while this function still owns the socket; the next line moves it into the
            // game.
            lan::net_send(socket.fd(), lan::game_start(joiner_black, conditions));
            start_game(std::move(socket));
            // joiner_ is set last, so once wait_joined() returns a joiner, game_ is ready for
            // send().
            std::lock_guard lock(mutex_);
            joiner_ = accept;
            changed_.notify_all();
        },
        endpoints);
    server_->broadcast_interval_ms = broadcast_interval_ms;
    return server_->start();
}

int LanPeer::port() const {
    return server_ ? server_->port() : 0;
}

std::optional<lan::MatchAccept> LanPeer::wait_joined() {
    std::optional<lan::MatchAccept> joiner;
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kLanWait, [&] { return joiner_.has_value(); });
        joiner = joiner_;
    }
    // Stopped after the lock is released, because the accept callback takes the same mutex.
    if (joiner && server_) server_->stop();
    return joiner;
}

std::optional<lan::GameStart> LanPeer::join(const std::string& address,
                                            const lan::LanOffer& offer) {
    lan::JoinResult result =
        lan::join_lan_game(address, lan::offer_port(offer), lan::match_accept(name_, rank_, elo_));
    if (!result.start) return std::nullopt;
    start_game(std::move(result.connection));
    return result.start;
}

void LanPeer::start_game(lan::Socket socket) {
    game_ = std::make_unique<lan::NetworkGame>(
        std::move(socket), [this](const Json& message) { on_message(message); },
        [this] {
            std::lock_guard lock(mutex_);
            lost_ = true;
            changed_.notify_all();
        });
    game_->start();
}

void LanPeer::on_message(const Json& message) {
    const std::string type = message.value("type", "");
    // moved() locks mutex_ itself, so it must run before the lock below.
    if (type == "move" || type == "pass") moved();
    std::lock_guard lock(mutex_);
    inbox_.push_back(message);
    changed_.notify_all();
}

bool LanPeer::send(const Json& message) {
    const std::string type = message.value("type", "");
    // The turn passes before the message leaves, so a quick reply cannot be counted first.
    if (type == "move" || type == "pass") moved();
    return game_ && game_->send(message);
}

void LanPeer::moved() {
    std::lock_guard lock(mutex_);
    GameClock* clock =
        to_move_ == 1 ? (black_ ? &*black_ : nullptr) : (white_ ? &*white_ : nullptr);
    if (clock) on_move(*clock);
    // 1 is Black and 2 is White: 3 - 1 gives 2, and 3 - 2 gives 1. The turn changes even when no
    // clocks are kept.
    to_move_ = 3 - to_move_;
}

std::optional<Json> LanPeer::next(const std::string& type) {
    std::unique_lock lock(mutex_);
    // One deadline for the whole call, so messages of other types do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + kLanWait;
    while (true) {
        while (!inbox_.empty()) {
            Json message = std::move(inbox_.front());
            inbox_.pop_front();
            if (message.value("type", "") == type) return message;
        }
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && inbox_.empty()) {
            return std::nullopt;
        }
    }
}

bool LanPeer::wait_lost() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kLanWait, [&] { return lost_; });
}

void LanPeer::keep_clocks(const MatchSettings& conditions) {
    {
        std::lock_guard lock(mutex_);
        black_ = make_clock(conditions);
        white_ = make_clock(conditions);
    }
    ticking_ = true;
    clock_thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (ticking_) {
            // The predicate keeps inbox and move notifications from cutting the second short; only
            // ticking_ turning false does.
            if (changed_.wait_for(lock, std::chrono::seconds(1), [&] { return !ticking_; })) break;
            GameClock& clock = to_move_ == 1 ? *black_ : *white_;
            const bool left = tick(clock);
            Json message =
                left ? Json{{"type", "clock"}}
                     : Json{{"type", "timeout"}, {"player", to_move_ == 1 ? "black" : "white"}};
            message["clk"] = net::cloud::clock_snapshot(clock_state(*black_), clock_state(*white_));
            // Sending happens unlocked so that on_message() and moved() are not held up; the
            // snapshot was already taken under the lock.
            lock.unlock();
            if (game_) game_->send(message);
            lock.lock();
            if (!left) break;
        }
    });
}

void LanPeer::leave() {
    if (game_) game_->stop();
}

}  // namespace jorvo::test
