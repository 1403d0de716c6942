#pragma once
// Network outputs kept by position, shared by every search thread (and every search of the
// process): a table of 2^n slots, a slot holding the last output stored under a key that maps
// to it. Locks are striped over the slots so that threads seldom wait on each other.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "network/net_io.h"

namespace jorvo::go_engine {

class EvalCache {
  public:
    // 2^size_power_of_two slots (0 keeps nothing), 2^mutex_power_of_two locks.
    explicit EvalCache(int size_power_of_two, int mutex_power_of_two = 10);

    // The output stored under key, or null.
    std::shared_ptr<const NetOutput> find(std::uint64_t key) const;
    void store(std::uint64_t key, std::shared_ptr<const NetOutput> output);
    void clear();

    std::size_t capacity() const { return slots_.size(); }

  private:
    struct Slot {
        std::uint64_t key = 0;
        std::shared_ptr<const NetOutput> output;
    };
    std::mutex& lock_for(std::size_t slot) const { return locks_[slot & lock_mask_]; }

    std::vector<Slot> slots_;
    std::size_t slot_mask_ = 0;
    mutable std::vector<std::mutex> locks_;
    std::size_t lock_mask_ = 0;
};

}  // namespace jorvo::go_engine
