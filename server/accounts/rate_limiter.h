#pragma once
// Allowances per key (an action and an address, say) that refill steadily: a key may spend
// `capacity` at once and regains `capacity` per `period`, so a burst is allowed and a steady
// stream above the rate is not. Kept in memory, or with the other processes of the service once
// shared; the table in memory stays bounded, full allowances being forgotten first since a
// forgotten key starts full anyway.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "accounts/shared_limits.h"

namespace jorvo::server {

class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimiter(std::size_t max_keys = 100000);

    // Spends `cost` of the key's allowance; false, spending nothing, when not enough is left.
    bool take(const std::string& key, double cost, double capacity, Clock::duration period,
              Clock::time_point now);

    // Counts from now on with the other processes of the service under `prefix` + key (nullptr:
    // alone again).
    void share_with(std::shared_ptr<SharedLimits> shared, std::string prefix);

  private:
    struct Bucket {
        double level = 0;
        double capacity = 0;
        double per_second = 0;
        Clock::time_point updated{};
    };
    static void refill(Bucket& bucket, Clock::time_point now);
    void make_room(Clock::time_point now);

    std::size_t max_keys_;
    std::mutex shared_mutex_;
    std::shared_ptr<SharedLimits> shared_;
    std::string shared_prefix_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
};

}  // namespace jorvo::server
