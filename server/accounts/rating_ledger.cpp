/*
 * Counts the open games of each handle under one mutex; settle() erases an entry whose count
 * reaches zero and ignores an unknown handle, so for open_for() the mere presence of an entry
 * means an open game.
 */
#include "accounts/rating_ledger.h"

namespace jorvo::server {

void RatingLedger::open(const std::string& handle) {
    std::lock_guard lock(mutex_);
    ++open_[handle];
}

void RatingLedger::settle(const std::string& handle) {
    std::lock_guard lock(mutex_);
    auto found = open_.find(handle);
    if (found == open_.end()) return;
    if (--found->second <= 0) open_.erase(found);
}

bool RatingLedger::open_for(const std::string& handle) const {
    std::lock_guard lock(mutex_);
    return open_.count(handle) != 0;
}

}  // namespace jorvo::server
