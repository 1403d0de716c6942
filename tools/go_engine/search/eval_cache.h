#pragma once
// Network outputs kept by position, shared by every search thread (and every search of the
// process): a table of 2^n slots, a slot holding the last output stored under a key that maps
// to it. Locks are striped over the slots so that threads seldom wait on each other.
//
// Outputs are kept compact (policy and ownership in 16 bits each, 1.5 KB an output instead of
// 3.3 KB), and at most as many as fit in a memory budget are kept, so that a long session
// cannot fill the process with old evaluations. A stored output reads back as its compact
// form: to within 8e-6 for a policy value and 2e-5 for ownership.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "network/net_io.h"

namespace jorvo::go_engine {

// An output as the cache keeps it.
struct CompactOutput {
    std::array<std::uint16_t, kPolicySize> policy{};  // 0xFFFF: illegal
    std::array<std::int16_t, kBoardPoints> ownership{};
    float win = 0, loss = 0, no_result = 0, score_mean = 0, score_stdev = 0, lead = 0;
};
CompactOutput compress_output(const NetOutput& output);
NetOutput expand_output(const CompactOutput& compact);

class EvalCache {
  public:
    // 2^size_power_of_two slots (0 or less keeps nothing), fewer when the budget holds fewer
    // outputs; 2^mutex_power_of_two locks.
    EvalCache(int size_power_of_two, int mutex_power_of_two, std::size_t memory_budget_bytes);

    // The output stored under key, or null.
    std::shared_ptr<const NetOutput> find(std::uint64_t key) const;
    // Stores the output and returns it as it will read back.
    std::shared_ptr<const NetOutput> store(std::uint64_t key, const NetOutput& output);
    void clear();

    std::size_t capacity() const { return slots_.size(); }
    bool enabled() const { return !slots_.empty(); }

  private:
    struct Slot {
        std::uint64_t key = 0;
        std::unique_ptr<CompactOutput> output;
    };
    std::mutex& lock_for(std::size_t slot) const { return locks_[slot & lock_mask_]; }

    std::vector<Slot> slots_;
    std::size_t slot_mask_ = 0;
    mutable std::vector<std::mutex> locks_;
    std::size_t lock_mask_ = 0;
};

}  // namespace jorvo::go_engine
