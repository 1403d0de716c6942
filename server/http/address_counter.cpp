/*
 * Keeps a mutex-guarded count per address, and ties each successful take to a ticket whose
 * destructor gives it back.
 */
#include "http/address_counter.h"

namespace jorvo::server {

bool AddressCounter::try_take(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto found = held_.find(address);
    const int count = found == held_.end() ? 0 : found->second;
    // With a limit of 2, counts 0 and 1 pass and become 1 and 2; a third take is refused and
    // leaves the table unchanged.
    if (count >= limit_) return false;
    held_[address] = count + 1;
    return true;
}

void AddressCounter::give_back(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto found = held_.find(address);
    if (found == held_.end()) return;
    // Addresses that hold nothing are forgotten, so the table stays as small as the traffic.
    if (--found->second <= 0) held_.erase(found);
}

int AddressCounter::held(const std::string& address) const {
    std::lock_guard lock(mutex_);
    auto found = held_.find(address);
    return found == held_.end() ? 0 : found->second;
}

std::unique_ptr<AddressTicket> AddressTicket::take(std::shared_ptr<AddressCounter> counter,
                                                   const std::string& address) {
    if (!counter->try_take(address)) return nullptr;
    // The count is already taken here, and the ticket now owes it back.
    return std::unique_ptr<AddressTicket>(new AddressTicket(std::move(counter), address));
}

}  // namespace jorvo::server
