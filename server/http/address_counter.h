#pragma once
// What each remote address holds at once (open connections, engine requests in progress),
// counted against one limit per address, so that one address cannot take what all share.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace jorvo::server {

class AddressCounter {
  public:
    explicit AddressCounter(int limit_per_address) : limit_(limit_per_address) {}

    // Counts one more for `address`; false when it already holds its limit.
    bool try_take(const std::string& address);
    void give_back(const std::string& address);
    int held(const std::string& address) const;
    int limit() const { return limit_; }

  private:
    const int limit_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, int> held_;
};

// One taken count, given back when the ticket goes.
class AddressTicket {
  public:
    // Empty when the address holds its limit.
    static std::unique_ptr<AddressTicket> take(std::shared_ptr<AddressCounter> counter,
                                               const std::string& address);
    ~AddressTicket() { counter_->give_back(address_); }
    AddressTicket(const AddressTicket&) = delete;
    AddressTicket& operator=(const AddressTicket&) = delete;

  private:
    AddressTicket(std::shared_ptr<AddressCounter> counter, std::string address)
        : counter_(std::move(counter)), address_(std::move(address)) {}
    std::shared_ptr<AddressCounter> counter_;
    std::string address_;
};

}  // namespace jorvo::server
