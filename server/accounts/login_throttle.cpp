/*
 * Counts failed logins in two tables, one keyed by handle and address group together, one by
 * address group alone, and turns each count into a moment until which further attempts must wait.
 * wait_seconds() reads both tables, while record_failure() and record_success() change them. All
 * three turn to the shared counts first, when there are any, and use the local tables under mutex_
 * only when those give no answer. The two mutexes are not held together: shared() has released
 * shared_mutex_ before mutex_ is taken.
 */
#include "accounts/login_throttle.h"

#include <algorithm>

#include "addresses/address_group.h"

namespace jorvo::server {

// Only the free failures come from the settings; the waits, the forgetting time and the table size
// keep the defaults of ThrottlePolicy.
LoginPolicies login_policies(const RequestLimits& limits) {
    LoginPolicies policies;
    policies.per_handle_and_address.free_failures = limits.login_failures_per_handle_and_address;
    policies.per_address.free_failures = limits.login_failures_per_address;
    return policies;
}

// Fixed policies are wrapped in a function, so record_failure() has one way to ask for them
// whichever constructor was used.
LoginThrottle::LoginThrottle(ThrottlePolicy per_handle_and_address, ThrottlePolicy per_address)
    : policies_([fixed = LoginPolicies{per_handle_and_address, per_address}] { return fixed; }) {}

LoginThrottle::LoginThrottle(std::function<LoginPolicies()> policies)
    : policies_(std::move(policies)) {}

std::string LoginThrottle::pair_key(const std::string& handle, const std::string& address) {
    // No handle holds a NUL, so no two pairs share a key.
    return handle + '\0' + address_group(address);
}

std::int64_t LoginThrottle::remaining(const Table& table, const std::string& key,
                                      Clock::time_point now) {
    auto found = table.find(key);
    if (found == table.end() || found->second.blocked_until <= now) return 0;
    // Rounded up, because 0 means "allowed": a block with 200 ms left gives 1 second, not 0.
    auto left = std::chrono::ceil<std::chrono::seconds>(found->second.blocked_until - now);
    return std::max<std::int64_t>(1, left.count());
}

namespace {

// The names of the shared entries.
std::string shared_pair(const std::string& pair_key) {
    // The two prefixes keep pair entries and address entries apart, since both live under plain
    // string keys in the same shared store.
    return "login:pair:" + pair_key;
}
std::string shared_address(const std::string& group) {
    return "login:address:" + group;
}

}  // namespace

void LoginThrottle::share_with(std::shared_ptr<SharedLimits> shared) {
    std::lock_guard lock(shared_mutex_);
    shared_ = std::move(shared);
}

std::shared_ptr<SharedLimits> LoginThrottle::shared() const {
    // The caller gets its own shared_ptr, so the object stays alive during the call even if
    // share_with() replaces it meanwhile.
    std::lock_guard lock(shared_mutex_);
    return shared_;
}

std::int64_t LoginThrottle::wait_seconds(const std::string& handle, const std::string& address,
                                         Clock::time_point now) {
    if (auto shared = this->shared()) {
        if (auto wait = shared->wait_seconds(shared_pair(pair_key(handle, address)),
                                             shared_address(address_group(address)))) {
            return *wait;
        }
    }
    std::lock_guard lock(mutex_);
    // Either table can hold an attempt back on its own; the longer wait counts.
    return std::max(remaining(by_pair_, pair_key(handle, address), now),
                    remaining(by_address_, address_group(address), now));
}

// Adds one failure to `key` and sets its block. With the default policy, failures 1 to 4 set no
// wait, the 5th (counted = 0) sets 15 s, the 6th 30 s, the 7th 60 s, and the 11th would reach 960
// s but is cut to 900 s. The caller holds mutex_.
void LoginThrottle::fail(Table& table, const std::string& key, const ThrottlePolicy& policy,
                         Clock::time_point now) {
    // Idle entries are swept out only when the table is full, so an ordinary failure costs no walk
    // through it.
    if (table.size() >= policy.max_entries) forget_idle(table, policy, now);
    // A key that already has an entry needs no room, so nothing is evicted for it.
    if (table.size() >= policy.max_entries && !table.count(key)) {
        // Still full of live entries: the oldest one gives way.
        auto oldest = std::min_element(table.begin(), table.end(), [](auto& a, auto& b) {
            return a.second.last_failure < b.second.last_failure;
        });
        table.erase(oldest);
    }
    auto& entry = table[key];
    // A run that ended longer ago than forget_after starts again from zero, even if no sweep has
    // removed it.
    if (entry.failures > 0 && now - entry.last_failure > policy.forget_after) entry = Entry{};
    entry.failures += 1;
    entry.last_failure = now;
    const int counted = entry.failures - policy.free_failures;
    if (counted < 0) return;
    auto wait = policy.first_wait;
    // The loop stops at the longest wait, which also keeps a very long run of failures from
    // overflowing the duration.
    for (int i = 0; i < counted && wait < policy.longest_wait; ++i) wait *= 2;
    entry.blocked_until = now + std::min(wait, policy.longest_wait);
}

void LoginThrottle::forget_idle(Table& table, const ThrottlePolicy& policy, Clock::time_point now) {
    for (auto it = table.begin(); it != table.end();) {
        // An entry whose block still runs is kept even when forget_after is shorter than its wait;
        // dropping it would lift the block early.
        const bool idle =
            now - it->second.last_failure > policy.forget_after && it->second.blocked_until <= now;
        it = idle ? table.erase(it) : std::next(it);
    }
}

void LoginThrottle::record_failure(const std::string& handle, const std::string& address,
                                   Clock::time_point now) {
    // Fetched once and before mutex_ is taken, so both counts follow the same settings and the
    // supplied function does not run under the lock.
    const auto policies = policies_();
    if (auto shared = this->shared();
        shared && shared->record_failures(
                      shared_pair(pair_key(handle, address)), policies.per_handle_and_address,
                      shared_address(address_group(address)), policies.per_address)) {
        return;
    }
    std::lock_guard lock(mutex_);
    fail(by_pair_, pair_key(handle, address), policies.per_handle_and_address, now);
    fail(by_address_, address_group(address), policies.per_address, now);
}

void LoginThrottle::record_success(const std::string& handle, const std::string& address) {
    if (auto shared = this->shared();
        shared && shared->record_success(shared_pair(pair_key(handle, address)),
                                         shared_address(address_group(address)))) {
        return;
    }
    std::lock_guard lock(mutex_);
    by_pair_.erase(pair_key(handle, address));
    // An address shared by many users (a school, a NAT) keeps its count, but one success
    // takes back one failure so that honest traffic does not pile up.
    auto found = by_address_.find(address_group(address));
    // Only the count drops; a running block keeps its end. An address at 7 failures goes back to
    // 6, so its next failure repeats the wait of the 7th instead of doubling it. The check for
    // zero keeps the count from going negative, which would grant extra free failures.
    if (found != by_address_.end() && found->second.failures > 0) found->second.failures -= 1;
}

}  // namespace jorvo::server
