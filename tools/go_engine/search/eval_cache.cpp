/*
 * Keeps network outputs in a fixed table indexed by the low bits of the key, where a newer output
 * replaces whatever shared its slot. Outputs go in through compress_output and come out through
 * expand_output, so callers get their own copy and never a pointer into the table. The table's
 * size is settled in the constructor, which is why the methods may test it for emptiness before
 * taking a lock.
 */
#include "search/eval_cache.h"

#include <algorithm>
#include <cmath>

namespace jorvo::go_engine {

namespace {

constexpr std::uint16_t kIllegal = 0xFFFF;
// One step short of 0xFFFF, so that a policy of 1 becomes 65534 and cannot be read as illegal.
constexpr float kPolicySteps = 65534.0f;
constexpr float kOwnershipSteps = 32767.0f;

}  // namespace

CompactOutput compress_output(const NetOutput& output) {
    CompactOutput c;
    for (int i = 0; i < kPolicySize; ++i) {
        const float p = output.policy[i];
        // Rounds to the nearest step: 0.25 * 65534 = 16383.5 is stored as 16384 and reads back as
        // about 0.2500076.
        c.policy[i] =
            p < 0
                ? kIllegal
                : static_cast<std::uint16_t>(std::lround(std::clamp(p, 0.0f, 1.0f) * kPolicySteps));
    }
    for (int i = 0; i < kBoardPoints; ++i) {
        c.ownership[i] = static_cast<std::int16_t>(
            std::lround(std::clamp(output.ownership[i], -1.0f, 1.0f) * kOwnershipSteps));
    }
    c.win = output.win;
    c.loss = output.loss;
    c.no_result = output.no_result;
    c.score_mean = output.score_mean;
    c.score_stdev = output.score_stdev;
    c.lead = output.lead;
    return c;
}

NetOutput expand_output(const CompactOutput& c) {
    NetOutput out;
    for (int i = 0; i < kPolicySize; ++i) {
        out.policy[i] = c.policy[i] == kIllegal ? -1.0f : c.policy[i] / kPolicySteps;
    }
    for (int i = 0; i < kBoardPoints; ++i) out.ownership[i] = c.ownership[i] / kOwnershipSteps;
    out.win = c.win;
    out.loss = c.loss;
    out.no_result = c.no_result;
    out.score_mean = c.score_mean;
    out.score_stdev = c.score_stdev;
    out.lead = c.lead;
    return out;
}

EvalCache::EvalCache(int size_power_of_two, int mutex_power_of_two, std::size_t memory_budget_bytes)
    : locks_(std::size_t{1} << std::clamp(mutex_power_of_two, 0, 24)) {
    if (size_power_of_two > 0) {
        std::size_t slots = std::size_t{1} << std::min(size_power_of_two, 40);
        // Halving keeps the count a power of two, which the index mask relies on. The loop stops
        // at one slot even if that is over budget, hence the second test, which then leaves the
        // cache disabled.
        const std::size_t per_slot = sizeof(CompactOutput) + sizeof(Slot);
        while (slots > 1 && slots * per_slot > memory_budget_bytes) slots /= 2;
        if (slots * per_slot <= memory_budget_bytes) {
            slots_.resize(slots);
            slot_mask_ = slots - 1;
        }
    }
    lock_mask_ = locks_.size() - 1;
}

std::shared_ptr<const NetOutput> EvalCache::find(std::uint64_t key) const {
    if (slots_.empty()) return nullptr;
    const std::size_t index = key & slot_mask_;
    // Held through the expansion, since store overwrites a slot's output in place.
    std::lock_guard lock(lock_for(index));
    const Slot& slot = slots_[index];
    if (!slot.output || slot.key != key) return nullptr;
    return std::make_shared<const NetOutput>(expand_output(*slot.output));
}

std::shared_ptr<const NetOutput> EvalCache::store(std::uint64_t key, const NetOutput& output) {
    if (slots_.empty()) return std::make_shared<const NetOutput>(output);
    const CompactOutput compact = compress_output(output);
    auto readback = std::make_shared<const NetOutput>(expand_output(compact));
    const std::size_t index = key & slot_mask_;
    std::lock_guard lock(lock_for(index));
    Slot& slot = slots_[index];
    // Key and output change under one lock, so find cannot pair a key with another position's
    // output.
    slot.key = key;
    if (slot.output) {
        *slot.output = compact;
    } else {
        slot.output = std::make_unique<CompactOutput>(compact);
    }
    return readback;
}

void EvalCache::clear() {
    // Locks one slot at a time, so outputs stored by other threads meanwhile may survive in slots
    // already passed.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        std::lock_guard lock(lock_for(i));
        slots_[i] = Slot{};
    }
}

}  // namespace jorvo::go_engine
