/*
 * Sets up the two worker pools and the limits that connections share, and counts open connections
 * in total and per address group. Each Open from try_open_connection is matched by one
 * close_connection with the same address, while a refused connection holds no place and must not
 * be closed.
 */
#include "http/shared_state.h"

#include <algorithm>

#include "addresses/address_group.h"

namespace jorvo::server {

SharedState::SharedState(const Router& router, ServerOptions options)
    : router_(router),
      options_(std::move(options)),
      workers_("request", static_cast<std::size_t>(std::max(1, options_.worker_threads)),
               options_.max_queued_requests),
      engine_workers_("engine", static_cast<std::size_t>(std::max(1, options_.engine_threads)),
                      options_.max_queued_engine_requests),
      engine_requests_(std::make_shared<AddressCounter>(options_.engine_requests_per_address)),
      connections_per_address_(options_.max_connections_per_address) {}

SharedState::Admission SharedState::try_open_connection(const std::string& address) {
    // A failed exchange reloads current, so the limit is tested again on the fresh value and
    // threads racing for the last place cannot both get it.
    int current = open_connections_.load();
    do {
        if (current >= options_.max_connections) return Admission::ServerFull;
    } while (!open_connections_.compare_exchange_weak(current, current + 1));
    // A machine on IPv6 holds a whole /64: its addresses count as one.
    if (!connections_per_address_.try_take(address_group(address))) {
        // The place in the total was taken first, so it is handed back.
        open_connections_.fetch_sub(1);
        return Admission::AddressFull;
    }
    return Admission::Open;
}

void SharedState::close_connection(const std::string& address) {
    connections_per_address_.give_back(address_group(address));
    open_connections_.fetch_sub(1);
}

void SharedState::drain_workers() {
    workers_.drain();
    engine_workers_.drain();
}

}  // namespace jorvo::server
