#pragma once
// Slows down guessing: after a run of failed logins for one handle, or from one address, further
// attempts for it are refused for a while, the wait doubling with every further failure. A
// success clears the handle's run. Kept in memory; idle entries are forgotten.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace jorvo::server {

struct ThrottlePolicy {
    int free_failures = 5;                       // failures before any wait
    std::chrono::seconds first_wait{15};         // wait after the first counted failure
    std::chrono::seconds longest_wait{15 * 60};  // the doubling stops here
    std::chrono::seconds forget_after{60 * 60};  // idle entries are dropped after this
    std::size_t max_entries = 100000;
};

class LoginThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    LoginThrottle(ThrottlePolicy per_handle, ThrottlePolicy per_address);

    // Seconds still to wait before `handle` may try again from `address`; 0 when allowed.
    std::int64_t wait_seconds(const std::string& handle, const std::string& address,
                              Clock::time_point now);
    void record_failure(const std::string& handle, const std::string& address,
                        Clock::time_point now);
    void record_success(const std::string& handle, const std::string& address);

  private:
    struct Entry {
        int failures = 0;
        Clock::time_point last_failure{};
        Clock::time_point blocked_until{};
    };
    using Table = std::map<std::string, Entry>;

    static void fail(Table& table, const std::string& key, const ThrottlePolicy& policy,
                     Clock::time_point now);
    static std::int64_t remaining(const Table& table, const std::string& key,
                                  Clock::time_point now);
    static void forget_idle(Table& table, const ThrottlePolicy& policy, Clock::time_point now);

    ThrottlePolicy handle_policy_;
    ThrottlePolicy address_policy_;
    std::mutex mutex_;
    Table by_handle_;
    Table by_address_;
};

}  // namespace jorvo::server
