#pragma once
// Slows down guessing: after a run of failed logins for one handle from one address, or from
// one address whatever the handle, further attempts from there are refused for a while, the
// wait doubling with every further failure. The count is never kept for a handle alone, so a
// stranger's failures cannot keep the owner out from another address. A success clears the
// handle's run from that address. Kept in memory, or with the other processes of the service
// once shared; idle entries are forgotten.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "accounts/shared_limits.h"
#include "settings/request_limits.h"

namespace jorvo::server {

struct LoginPolicies {
    ThrottlePolicy per_handle_and_address;
    ThrottlePolicy per_address;
};

// The policies that the configured limits give.
LoginPolicies login_policies(const RequestLimits& limits);

class LoginThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    LoginThrottle(ThrottlePolicy per_handle_and_address, ThrottlePolicy per_address);
    // The policies are asked for at each use, so that a changed setting applies at once.
    explicit LoginThrottle(std::function<LoginPolicies()> policies);

    // Seconds still to wait before `handle` may try again from `address`; 0 when allowed.
    std::int64_t wait_seconds(const std::string& handle, const std::string& address,
                              Clock::time_point now);
    void record_failure(const std::string& handle, const std::string& address,
                        Clock::time_point now);
    void record_success(const std::string& handle, const std::string& address);

    // Counts from now on with the other processes of the service (nullptr: alone again).
    void share_with(std::shared_ptr<SharedLimits> shared);

  private:
    struct Entry {
        int failures = 0;
        Clock::time_point last_failure{};
        Clock::time_point blocked_until{};
    };
    using Table = std::map<std::string, Entry>;

    static std::string pair_key(const std::string& handle, const std::string& address);
    static void fail(Table& table, const std::string& key, const ThrottlePolicy& policy,
                     Clock::time_point now);
    static std::int64_t remaining(const Table& table, const std::string& key,
                                  Clock::time_point now);
    static void forget_idle(Table& table, const ThrottlePolicy& policy, Clock::time_point now);

    std::shared_ptr<SharedLimits> shared() const;

    std::function<LoginPolicies()> policies_;
    mutable std::mutex shared_mutex_;
    std::shared_ptr<SharedLimits> shared_;
    std::mutex mutex_;
    Table by_pair_;
    Table by_address_;
};

}  // namespace jorvo::server
