/*
 * Keeps a bucket per key whose level rises with time up to its capacity and falls by the cost of
 * each granted request. No timer runs: refill() works out the gain from the time passed whenever a
 * bucket is touched. take() asks the shared limits first and falls back to the local buckets when
 * they give no answer, calling make_room() before a new key would exceed max_keys_.
 */
#include "accounts/rate_limiter.h"

#include <algorithm>

namespace jorvo::server {

// At least one key, so make_room() has an entry to evict whenever the table counts as full.
RateLimiter::RateLimiter(std::size_t max_keys) : max_keys_(std::max<std::size_t>(1, max_keys)) {}

void RateLimiter::refill(Bucket& bucket, Clock::time_point now) {
    // Threads may arrive with slightly older times; going back would take allowance away and count
    // the same span twice later.
    if (now <= bucket.updated) return;
    const double seconds = std::chrono::duration<double>(now - bucket.updated).count();
    bucket.level = std::min(bucket.capacity, bucket.level + seconds * bucket.per_second);
    bucket.updated = now;
}

void RateLimiter::make_room(Clock::time_point now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        // Levels are only current after a refill, so without it a key long unused would still look
        // spent and be kept.
        refill(it->second, now);
        it = it->second.level >= it->second.capacity ? buckets_.erase(it) : std::next(it);
    }
    if (buckets_.size() < max_keys_) return;
    // Every key is still spending: the one idle longest gives way.
    auto oldest = std::min_element(buckets_.begin(), buckets_.end(), [](auto& a, auto& b) {
        return a.second.updated < b.second.updated;
    });
    buckets_.erase(oldest);
}

void RateLimiter::share_with(std::shared_ptr<SharedLimits> shared, std::string prefix) {
    std::lock_guard lock(shared_mutex_);
    shared_ = std::move(shared);
    shared_prefix_ = std::move(prefix);
}

bool RateLimiter::take(const std::string& key, double cost, double capacity, Clock::duration period,
                       Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(period).count();
    // Written as negations so that NaN is refused too; a zero period would also divide by zero
    // below.
    if (!(capacity > 0) || !(seconds > 0)) return false;
    std::shared_ptr<SharedLimits> shared;
    std::string prefix;
    {
        // Pointer and prefix are copied under one lock so that they belong to the same
        // share_with() call, and the shared call then runs without a lock.
        std::lock_guard lock(shared_mutex_);
        shared = shared_;
        prefix = shared_prefix_;
    }
    if (shared) {
        if (auto taken = shared->take(prefix + key, cost, capacity,
                                      std::chrono::duration<double>(seconds))) {
            return *taken;
        }
    }
    std::lock_guard lock(mutex_);
    auto found = buckets_.find(key);
    if (found == buckets_.end()) {
        if (buckets_.size() >= max_keys_) make_room(now);
        found = buckets_.emplace(key, Bucket{capacity, capacity, capacity / seconds, now}).first;
    }
    auto& bucket = found->second;
    // A changed setting applies at once; what was spent stays spent.
    bucket.capacity = capacity;
    // A capacity of 10 per 60 s regains one unit every 6 s.
    bucket.per_second = capacity / seconds;
    refill(bucket, now);
    // refill() returns early when no time has passed, so a lowered capacity is enforced here: a
    // level of 15 under a new capacity of 10 becomes 10.
    bucket.level = std::min(bucket.level, capacity);
    if (bucket.level < cost) return false;
    bucket.level -= cost;
    return true;
}

}  // namespace jorvo::server
