#include "http/shared_state.h"

#include <algorithm>

namespace jorvo::server {

SharedState::SharedState(const Router& router, ServerOptions options)
    : router_(router),
      options_(std::move(options)),
      workers_(static_cast<std::size_t>(std::max(1, options_.worker_threads))) {}

bool SharedState::try_open_connection() {
    int current = open_connections_.load();
    while (current < options_.max_connections) {
        if (open_connections_.compare_exchange_weak(current, current + 1)) return true;
    }
    return false;
}

void SharedState::close_connection() {
    open_connections_.fetch_sub(1);
}

void SharedState::drain_workers() {
    workers_.join();
}

}  // namespace jorvo::server
