#pragma once
// How many messages a connection may send: a bucket that holds `burst` messages and refills at
// `per_second`. A client that empties it is flooding.

#include <chrono>

namespace jorvo::server::realtime {

class FloodGuard {
  public:
    using Clock = std::chrono::steady_clock;

    FloodGuard(double per_second, double burst);

    // Takes one message's allowance; false when none is left.
    bool allow(Clock::time_point now);

  private:
    double per_second_;
    double burst_;
    double tokens_;
    Clock::time_point last_{};
    bool started_ = false;
};

}  // namespace jorvo::server::realtime
