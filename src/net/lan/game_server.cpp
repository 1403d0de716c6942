/*
 * Hosts one offer with two threads over a shared State: one accepts connections until a valid
 * match_accept arrives, the other repeats the offer datagram until stop. The mutex covers the
 * descriptor being read and the waits on the condition variable, which lets stop interrupt every
 * blocking step. Handing a joiner to the callback ends only the accept thread; broadcasting goes
 * on until stop is called.
 */
#include "net/lan/game_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/log.h"
#include "net/lan/datagram_listener.h"
#include "net/lan/lan_frame.h"

namespace jorvo::net::lan {

namespace {

auto log() {
    return logging::channel("lan");
}

}  // namespace

struct GameServer::State {
    Socket listener;
    Socket sender;
    std::atomic<bool> running{false};
    // The connection whose first frame is awaited, so that stop can wake that read too.
    std::mutex mutex;
    // Cuts short both the pause between broadcasts and the pause after an accept error.
    std::condition_variable wake;
    int pending_fd = -1;
};

GameServer::GameServer(std::string name_, std::string rank_, double elo_, MatchSettings conditions_,
                       OnConnect on_connect, LanEndpoints endpoints)
    : name(std::move(name_)),
      rank(std::move(rank_)),
      elo(elo_),
      conditions(std::move(conditions_)),
      on_connect_cb(std::move(on_connect)),
      endpoints_(std::move(endpoints)) {}

GameServer::~GameServer() {
    stop();
}

bool GameServer::start() {
    stop();
    auto state = std::make_shared<State>();
    int port = 0;
    // Opened before anything else because the offer has to carry the port reported here.
    state->listener = open_tcp_listener(port);
    if (!state->listener.valid()) {
        log()->warn("LAN host could not open its TCP port");
        return false;
    }
    // A time-out lets the accept loop look at the running flag now and then.
    set_receive_timeout(state->listener.fd(), 1000);
    state->sender = open_broadcast_sender();
    state->running = true;
    state_ = state;
    _port = port;

    // Values are copied in rather than reached through this, since stop called from on_connect
    // detaches this thread and it may then outlive the object.
    accept_thread_ = std::thread([state, on_connect = on_connect_cb,
                                  first_read_ms = first_read_timeout_ms] {
        while (state->running) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            Socket connection(::accept4(state->listener.fd(), reinterpret_cast<sockaddr*>(&from),
                                        &size, SOCK_CLOEXEC));
            if (!connection.valid()) {
                // EAGAIN and EWOULDBLOCK are just the one-second time-out passing, so they go back
                // to the flag check without a warning or a pause.
                if (state->running && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    log()->warn("accept_loop error: {}", errno);
                    // Out of descriptors, say: wait a little rather than spin.
                    std::unique_lock lock(state->mutex);
                    state->wake.wait_for(lock, std::chrono::milliseconds(100),
                                         [&] { return !state->running; });
                }
                continue;
            }
            {
                // Checking the flag and publishing the descriptor under one lock leaves no gap:
                // either stop sees pending_fd and shuts it down, or this thread sees running
                // cleared.
                std::lock_guard lock(state->mutex);
                if (!state->running) break;
                state->pending_fd = connection.fd();
            }
            // A peer that connects and stays silent must not hold the offer.
            set_receive_timeout(connection.fd(), first_read_ms);
            const std::optional<Json> first = net_recv(connection.fd());
            {
                // Withdrawn before the connection is closed or handed over, so stop cannot shut
                // down a descriptor number that has since been reused.
                std::lock_guard lock(state->mutex);
                state->pending_fd = -1;
            }
            const std::optional<MatchAccept> accept =
                first ? read_match_accept(*first) : std::nullopt;
            if (!accept || !state->running) continue;  // closed; keep waiting for another
            // The first-frame limit must not carry over into the game, where a player may think
            // for longer.
            set_receive_timeout(connection.fd(), 0);
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            on_connect(std::move(connection), text, *accept);
            return;  // one joiner only
        }
    });

    LanOffer offer{name, rank, elo, conditions, port};
    broadcast_thread_ = std::thread([state, datagram = match_offer_datagram(offer),
                                     endpoints = endpoints_, interval = broadcast_interval_ms] {
        // The lock is held during the send and released only while waiting, so stop may wait
        // briefly for a send to finish.
        std::unique_lock lock(state->mutex);
        while (state->running) {
            // A sender that failed to open does not stop the host; it is only logged at each
            // interval.
            if (!state->sender.valid() ||
                !send_datagram_on(state->sender.fd(), endpoints.broadcast_address,
                                  endpoints.offer_port, datagram)) {
                log()->debug("UDP broadcast failed");
            }
            state->wake.wait_for(lock, std::chrono::milliseconds(interval),
                                 [&] { return !state->running; });
        }
    });
    return true;
}

void GameServer::stop() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->running = false;
        if (state_->pending_fd >= 0) ::shutdown(state_->pending_fd, SHUT_RDWR);
    }
    state_->wake.notify_all();
    state_->listener.shut_down();
    // Joined after the lock is released, because both threads need the mutex to get out.
    join_or_detach(accept_thread_);
    join_or_detach(broadcast_thread_);
    state_.reset();
}

bool GameServer::running() const {
    return state_ && state_->running;
}

}  // namespace jorvo::net::lan
