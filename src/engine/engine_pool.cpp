/*
 * Hands out analysis engines from a fixed row of slots, each reserved by a busy flag under one
 * mutex. An acquire waits for a free slot, marks it busy, then starts or replaces its engine
 * outside the lock; the lease it returns frees the slot when destroyed. The row never changes size
 * after construction, so a reserved slot can be used without the lock.
 */
#include "engine/engine_pool.h"

#include "base/log.h"

namespace jorvo {

AnalysisEnginePool::AnalysisEnginePool(EnginePoolOptions options) : options_(std::move(options)) {
    // At least one slot, so a max_engines of 0 still gives a pool that can serve.
    slots_.resize(std::max<std::size_t>(options_.max_engines, 1));
}

AnalysisEnginePool::~AnalysisEnginePool() {
    shutdown();
}

AnalysisEnginePool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), slot_(other.slot_), engine_(other.engine_) {
    // Without a pool, the moved-from lease can't free the slot a second time.
    other.pool_ = nullptr;
}

AnalysisEnginePool::Lease::~Lease() {
    if (pool_) pool_->release(slot_);
}

std::optional<AnalysisEnginePool::Lease> AnalysisEnginePool::acquire(
    std::chrono::milliseconds limit) {
    std::size_t chosen = 0;
    {
        std::unique_lock lock(mutex_);
        auto free_slot = [&]() -> std::optional<std::size_t> {
            for (std::size_t i = 0; i < slots_.size(); ++i) {
                if (!slots_[i].busy) return i;
            }
            return std::nullopt;
        };
        std::optional<std::size_t> found;
        // The condition is checked before any waiting, so a limit of zero still gets a slot that
        // is free now.
        freed_.wait_for(lock, limit, [&] {
            found = shut_down_ ? std::nullopt : free_slot();
            return shut_down_ || found.has_value();
        });
        if (!found) return std::nullopt;
        chosen = *found;
        slots_[chosen].busy = true;
    }
    // Starting an engine takes a moment; the slot is reserved, so the lock is not needed.
    Slot& slot = slots_[chosen];
    if (!slot.engine || !slot.engine->alive()) {
        slot.engine.reset();
        auto engine = std::make_unique<KataGoAnalysisEngine>(options_.env);
        try {
            engine->start();
        } catch (const std::exception& e) {
            logging::channel("katago.pool")
                ->warn("Could not start an analysis engine: {}", e.what());
            // A slot left busy after a failed start would be lost to later callers.
            release(chosen);
            return std::nullopt;
        }
        slot.engine = std::move(engine);
    }
    return Lease(this, chosen, slot.engine.get());
}

void AnalysisEnginePool::release(std::size_t slot) {
    {
        std::lock_guard lock(mutex_);
        slots_[slot].busy = false;
    }
    freed_.notify_one();
}

void AnalysisEnginePool::shutdown() {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    for (auto& slot : slots_) {
        if (slot.engine && !slot.busy) {
            slot.engine->stop();
            slot.engine.reset();
        }
    }
    freed_.notify_all();
}

}  // namespace jorvo
