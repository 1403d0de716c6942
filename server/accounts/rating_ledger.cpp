/*
 * Counts the open games of each handle and lets a thread sleep until the count is gone. A handle
 * is in the map only while its count is above zero, so presence alone means open.
 */
#include "accounts/rating_ledger.h"

namespace jorvo::server {

void RatingLedger::open(const std::string& handle) {
    std::lock_guard lock(mutex_);
    ++open_[handle];
}

void RatingLedger::settle(const std::string& handle) {
    {
        std::lock_guard lock(mutex_);
        auto found = open_.find(handle);
        // Settling a handle with no open game is harmless.
        if (found == open_.end()) return;
        if (--found->second <= 0) open_.erase(found);
    }
    // Waiters for different handles share this condition, so all are woken and each checks its
    // own.
    settled_.notify_all();
}

bool RatingLedger::open_for(const std::string& handle) const {
    std::lock_guard lock(mutex_);
    return open_.count(handle) != 0;
}

bool RatingLedger::wait_settled(const std::string& handle, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (open_.count(handle) == 0) return true;
    if (waiting_.count(handle) != 0) return false;
    waiting_.insert(handle);
    // The wait releases the mutex, which lets settle() get in.
    const bool settled = settled_.wait_for(lock, limit, [&] { return open_.count(handle) == 0; });
    waiting_.erase(handle);
    return settled;
}

}  // namespace jorvo::server
