/*
 * Each call first credits the time since the previous one, up to the burst, then spends one token
 * if a whole one is there.
 */
#include "realtime/flood_guard.h"

#include <algorithm>

namespace jorvo::server::realtime {

FloodGuard::FloodGuard(double per_second, double burst)
    : per_second_(per_second), burst_(burst), tokens_(burst) {}

bool FloodGuard::allow(Clock::time_point now) {
    if (started_) {
        const double elapsed = std::chrono::duration<double>(now - last_).count();
        // At 2 per second, 3 tokens become 6 after 1.5 seconds.
        tokens_ = std::min(burst_, tokens_ + std::max(0.0, elapsed) * per_second_);
    }
    started_ = true;
    last_ = now;
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
}

}  // namespace jorvo::server::realtime
