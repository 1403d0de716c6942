#pragma once
// Observes how long a scope took into a histogram when the scope ends, however it ends.

#include <chrono>

#include "metrics/server_instruments.h"

namespace jorvo::server::metrics {

class CallTimer {
  public:
    explicit CallTimer(Histogram& into) : into_(into) {}
    ~CallTimer() {
        into_.observe(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count());
    }
    CallTimer(const CallTimer&) = delete;
    CallTimer& operator=(const CallTimer&) = delete;

  private:
    Histogram& into_;
    const std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
};

}  // namespace jorvo::server::metrics
