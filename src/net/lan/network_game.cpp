/*
 * Runs one peer connection: a thread blocks on incoming frames while sends go out on the calling
 * thread. Owner and thread share one State, and shutting the socket down is how stop() or a failed
 * send wakes the reader. The `stopped` flag then decides whether the reader reports a loss or ends
 * silently.
 */
#include "net/lan/network_game.h"

#include <atomic>
#include <mutex>

#include "base/log.h"
#include "net/lan/datagram_listener.h"

namespace jorvo::net::lan {

namespace {

// A peer that stops reading cannot hold a sender longer than this.
constexpr int kSendTimeoutMs = 5000;

}  // namespace

// The receive thread holds its own reference, so this stays alive even if the NetworkGame goes
// first.
struct NetworkGame::State {
    Socket sock;
    OnMessage on_message_cb;
    OnDisconnect on_disconnect_cb;
    std::atomic<bool> _running{false};
    std::atomic<bool> stopped{false};
    std::mutex send_mutex;
};

NetworkGame::NetworkGame(Socket sock, OnMessage on_message_cb, OnDisconnect on_disconnect_cb)
    : state_(std::make_shared<State>()) {
    state_->sock = std::move(sock);
    state_->on_message_cb = std::move(on_message_cb);
    state_->on_disconnect_cb = std::move(on_disconnect_cb);
    if (state_->sock.valid()) set_send_timeout(state_->sock.fd(), kSendTimeoutMs);
}

NetworkGame::~NetworkGame() {
    stop();
}

void NetworkGame::start() {
    if (thread_.joinable() || state_->stopped) return;
    state_->_running = true;
    thread_ = std::thread([state = state_] {
        while (true) {
            std::optional<Json> message =
                state->sock.valid() ? net_recv(state->sock.fd()) : std::nullopt;
            if (!message) {
                // Reported only when the owner did not end the connection itself.
                if (state->_running.exchange(false) && !state->stopped) state->on_disconnect_cb();
                return;
            }
            if (!state->stopped) state->on_message_cb(std::move(*message));
        }
    });
}

void NetworkGame::stop() {
    // Set before the shutdown below, so that the reader it wakes already sees the flag and stays
    // silent.
    state_->stopped = true;
    state_->_running = false;
    state_->sock.shut_down();
    join_or_detach(thread_);
}

bool NetworkGame::send(const Json& message) {
    // One frame at a time: bytes from two sending threads could otherwise mix on the stream.
    std::lock_guard lock(state_->send_mutex);
    if (state_->stopped || !state_->sock.valid()) return false;
    if (net_send(state_->sock.fd(), message)) return true;
    logging::channel("lan")->warn("NetworkGame send failed");
    // The receive thread wakes and reports the loss once.
    state_->sock.shut_down();
    return false;
}

bool NetworkGame::running() const {
    return state_->_running;
}

}  // namespace jorvo::net::lan
