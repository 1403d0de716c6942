#pragma once
// Where the processes of one service keep the counts of their limits together, so that a
// stranger spreading requests over N processes gets no more than from one. The local limiters
// ask it first and count in their own memory only while it cannot answer (nullopt / false):
// the limits then hold per process, as they would for a single one.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace jorvo::server {

// How failures of one key are slowed down; see LoginThrottle.
struct ThrottlePolicy {
    int free_failures = 5;                       // failures before any wait
    std::chrono::seconds first_wait{15};         // wait after the first counted failure
    std::chrono::seconds longest_wait{15 * 60};  // the doubling stops here
    std::chrono::seconds forget_after{60 * 60};  // idle entries are dropped after this
    std::size_t max_entries = 100000;            // kept in memory at most
};

class SharedLimits {
  public:
    virtual ~SharedLimits() = default;

    // An allowance that refills steadily (see RateLimiter): spends `cost` of `key`'s
    // `capacity` per `period`; false when not enough is left.
    virtual std::optional<bool> take(const std::string& key, double cost, double capacity,
                                     std::chrono::duration<double> period) = 0;

    // Seconds still to wait for either key (0 when neither is slowed down).
    virtual std::optional<std::int64_t> wait_seconds(const std::string& first,
                                                     const std::string& second) = 0;
    // One more failure of each key under its policy.
    virtual bool record_failures(const std::string& first, const ThrottlePolicy& first_policy,
                                 const std::string& second,
                                 const ThrottlePolicy& second_policy) = 0;
    // A success: `cleared` forgets its failures, `forgiven` loses one of them.
    virtual bool record_success(const std::string& cleared, const std::string& forgiven) = 0;
};

}  // namespace jorvo::server
