/*
 * Carries out the joiner's side of the handshake and keeps track of the threads that run such
 * joins. A join connects, sends the accept message and waits for game_start, and hands over the
 * connection only once that answer has been read in full.
 */
#include "net/lan/lan_join.h"

#include "base/log.h"
#include "net/lan/lan_frame.h"

namespace jorvo::net::lan {

JoinResult join_lan_game(const std::string& address, int port, const Json& accept_message,
                         int timeout_ms) {
    JoinResult result;
    Socket connection = connect_tcp(address, port, timeout_ms, result.error);
    if (!connection.valid()) return result;
    set_receive_timeout(connection.fd(), timeout_ms);
    set_send_timeout(connection.fd(), timeout_ms);
    if (!net_send(connection.fd(), accept_message)) {
        result.error = "send failed";
        return result;
    }
    const std::optional<Json> answer = net_recv(connection.fd());
    // A missing answer and an unreadable one end alike, with error left empty.
    result.start = answer ? read_game_start(*answer) : std::nullopt;
    if (!result.start) {
        logging::channel("lan")->info("The host at {} did not start a game", address);
        return result;
    }
    // Removes the handshake limit, since the wait between moves can be longer.
    set_receive_timeout(connection.fd(), 0);
    result.connection = std::move(connection);
    return result;
}

int offer_port(const LanOffer& offer, const LanEndpoints& endpoints) {
    return offer.port.value_or(endpoints.fallback_tcp_port);
}

JoinWorkers::~JoinWorkers() {
    // Destroying a joinable thread would terminate the program, so each one is joined, finished or
    // not.
    for (Worker& worker : workers_) worker.thread.join();
}

void JoinWorkers::run(std::function<void()> work) {
    // Finished ones are let go here, so that the list stays short.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (*it->done) {
            // The flag is set after the work returns, so this join hardly waits. The list has no
            // lock: calls to run must not overlap.
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), done] {
        work();
        *done = true;
    });
    workers_.push_back({std::move(thread), std::move(done)});
}

}  // namespace jorvo::net::lan
