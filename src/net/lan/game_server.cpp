/*
 * Runs one LAN offer on two threads: one sends the offer datagram at intervals, the other reads
 * the first frame of new TCP connections until one holds an acceptance. start() opens the listener
 * first, because the offer carries its port, then launches both threads on a shared State. The
 * accept thread hands the winning socket to the callback and ends, while broadcasting goes on
 * until stop(). stop() clears the running flag, wakes the threads and lets go of the State.
 */
#include "net/lan/game_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "net/lan/datagram_listener.h"
#include "net/lan/lan_frame.h"

namespace jorvo::net::lan {

namespace {

auto log() {
    return logging::channel("lan");
}

}  // namespace

// Owned jointly by the host and both threads through a shared_ptr, so a thread that stop()
// detached still has its sockets and lock after the host is gone.
struct GameServer::State {
    Socket listener;
    Socket sender;
    std::atomic<bool> running{false};
    std::mutex mutex;
    std::condition_variable wake;
};

namespace {

// A connection whose first frame is still coming.
struct Joiner {
    Socket socket;
    std::string address;
    FrameReader first_frame;
    std::chrono::steady_clock::time_point deadline;
};

// Joiners heard at once, and from one address: more wait in the system's queue until one of
// these is done, and a machine that opens more is turned away.
constexpr std::size_t kMaxJoinersAtOnce = 32;
constexpr std::size_t kMaxJoinersPerAddress = 2;

std::string address_text(const sockaddr_in& from) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    return text;
}

}  // namespace

// Every joiner's first frame is read as its bytes arrive, beside the others' and within its own
// time limit, so that no joiner (silent, or trickling a byte at a time) holds up another; the
// first whose frame is a "match_accept" gets the game.
void GameServer::accept_loop(State& state, const OnConnect& on_connect,
                             std::chrono::milliseconds first_read_limit) {
    using Clock = std::chrono::steady_clock;
    std::vector<Joiner> joiners;
    while (state.running) {
        std::vector<pollfd> watched;
        const bool room = joiners.size() < kMaxJoinersAtOnce;
        if (room) watched.push_back({state.listener.fd(), POLLIN, 0});
        for (const auto& joiner : joiners) watched.push_back({joiner.socket.fd(), POLLIN, 0});
        // Now and then at least, to see the running flag.
        auto wait = std::chrono::milliseconds(500);
        const auto now = Clock::now();
        for (const auto& joiner : joiners) {
            // The nearest deadline shortens the wait: with 200 ms left to one joiner, poll sleeps
            // 200 ms rather than 500. A passed deadline becomes 0, as a negative time-out would
            // make poll wait without limit.
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::max(joiner.deadline - now, Clock::duration::zero())));
        }
        const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(wait.count()));
        if (!state.running) return;
        if (ready < 0 && errno != EINTR) {
            log()->warn("accept_loop error: {}", errno);
            // Out of descriptors, say: wait a little rather than spin.
            std::unique_lock lock(state.mutex);
            state.wake.wait_for(lock, std::chrono::milliseconds(100),
                                [&] { return !state.running; });
            continue;
        }
        // Index of the first joiner's entry in `watched`: it becomes 1 when the listener was
        // polled and stays 0 when the joiner table was full.
        std::size_t next = 0;
        if (room && (watched[next++].revents & POLLIN)) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            Socket connection(::accept4(state.listener.fd(), reinterpret_cast<sockaddr*>(&from),
                                        &size, SOCK_CLOEXEC));
            if (connection.valid()) {
                const std::string address = address_text(from);
                const auto same =
                    std::count_if(joiners.begin(), joiners.end(),
                                  [&](const Joiner& j) { return j.address == address; });
                // A third connection from one address is not kept, so it closes when `connection`
                // goes out of scope.
                if (static_cast<std::size_t>(same) < kMaxJoinersPerAddress) {
                    joiners.push_back({std::move(connection), address, FrameReader{},
                                       Clock::now() + first_read_limit});
                }
            } else if (state.running && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                log()->warn("accept_loop error: {}", errno);
            }
        }
        // A joiner accepted just above has no entry in `watched` yet: with two earlier joiners
        // there are three entries, and the newcomer's index 1 + 2 is past the end, so it waits for
        // the next poll. Reading once per reported event keeps recv from blocking on a silent
        // joiner.
        for (std::size_t i = 0; i < joiners.size() && next + i < watched.size(); ++i) {
            if (watched[next + i].revents == 0) continue;
            joiners[i].first_frame.read_some(joiners[i].socket.fd());
        }
        const auto checked = Clock::now();
        for (auto it = joiners.begin(); it != joiners.end();) {
            // Done is tested before the deadline, so a frame completed in this round counts even
            // if its time has just run out.
            const auto status = it->first_frame.status();
            if (status == FrameReader::Status::Done) {
                const std::optional<Json> first = it->first_frame.take();
                const std::optional<MatchAccept> accept =
                    first ? read_match_accept(*first) : std::nullopt;
                if (accept && state.running) {
                    // Socket and address are taken out first, since clear() destroys the element
                    // `it` refers to.
                    Socket connection = std::move(it->socket);
                    const std::string address = it->address;
                    joiners.clear();  // the others are closed: a host takes one joiner
                    on_connect(std::move(connection), address, *accept);
                    return;
                }
                it = joiners.erase(it);  // closed; the host keeps waiting for another
            } else if (status == FrameReader::Status::Failed || checked >= it->deadline) {
                it = joiners.erase(it);
            } else {
                ++it;
            }
        }
    }
}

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
    state->listener = open_tcp_listener(port);
    if (!state->listener.valid()) {
        log()->warn("LAN host could not open its TCP port");
        return false;
    }
    state->sender = open_broadcast_sender();
    state->running = true;
    state_ = state;
    _port = port;

    // The thread gets copies and never `this`, so it may outlive the host; a time limit changed
    // later applies from the next start.
    accept_thread_ =
        std::thread([state, on_connect = on_connect_cb, first_read_ms = first_read_timeout_ms] {
            accept_loop(*state, on_connect, std::chrono::milliseconds(first_read_ms));
        });

    LanOffer offer{name, rank, elo, conditions, port};
    broadcast_thread_ = std::thread([state, datagram = match_offer_datagram(offer),
                                     endpoints = endpoints_, interval = broadcast_interval_ms] {
        // The lock is released only inside wait_for, so stop() cannot clear the flag between the
        // test and the sleep, and its notify is not missed.
        std::unique_lock lock(state->mutex);
        while (state->running) {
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
    }
    state_->wake.notify_all();
    // The accept thread sleeps in poll, where the notify does not reach it; by the flag alone it
    // could take up to 500 ms to notice.
    state_->listener.shut_down();
    join_or_detach(accept_thread_);
    join_or_detach(broadcast_thread_);
    state_.reset();
}

bool GameServer::running() const {
    // Stays true after a joiner was accepted, because only stop() clears the flag.
    return state_ && state_->running;
}

}  // namespace jorvo::net::lan
