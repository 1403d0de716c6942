#include "search/eval_cache.h"

#include <algorithm>
#include <utility>

namespace jorvo::go_engine {

EvalCache::EvalCache(int size_power_of_two, int mutex_power_of_two)
    : locks_(std::size_t{1} << std::clamp(mutex_power_of_two, 0, 24)) {
    if (size_power_of_two > 0) {
        slots_.resize(std::size_t{1} << std::min(size_power_of_two, 40));
        slot_mask_ = slots_.size() - 1;
    }
    lock_mask_ = locks_.size() - 1;
}

std::shared_ptr<const NetOutput> EvalCache::find(std::uint64_t key) const {
    if (slots_.empty()) return nullptr;
    const std::size_t index = key & slot_mask_;
    std::lock_guard lock(lock_for(index));
    const Slot& slot = slots_[index];
    return slot.output && slot.key == key ? slot.output : nullptr;
}

void EvalCache::store(std::uint64_t key, std::shared_ptr<const NetOutput> output) {
    if (slots_.empty()) return;
    const std::size_t index = key & slot_mask_;
    std::shared_ptr<const NetOutput> replaced;  // freed outside the lock
    std::lock_guard lock(lock_for(index));
    Slot& slot = slots_[index];
    slot.key = key;
    replaced = std::exchange(slot.output, std::move(output));
}

void EvalCache::clear() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        std::lock_guard lock(lock_for(i));
        slots_[i] = Slot{};
    }
}

}  // namespace jorvo::go_engine
