#pragma once
// A small bounded pool of analysis engines for a server: engines start on first need, a dead
// one is replaced, and a caller that cannot get an engine within its time limit is told so
// instead of queueing forever.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/engine_environment.h"
#include "engine/katago_analysis.h"

namespace jorvo {

struct EnginePoolOptions {
    std::size_t max_engines = 2;
    EngineEnvironment env = engine_environment();
};

class AnalysisEnginePool {
  public:
    explicit AnalysisEnginePool(EnginePoolOptions options);
    ~AnalysisEnginePool();
    AnalysisEnginePool(const AnalysisEnginePool&) = delete;
    AnalysisEnginePool& operator=(const AnalysisEnginePool&) = delete;

    // An engine reserved for one caller; it returns to the pool when the lease ends.
    class Lease {
      public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        KataGoAnalysisEngine& engine() { return *engine_; }

      private:
        friend class AnalysisEnginePool;
        Lease(AnalysisEnginePool* pool, std::size_t slot, KataGoAnalysisEngine* engine)
            : pool_(pool), slot_(slot), engine_(engine) {}
        AnalysisEnginePool* pool_;
        std::size_t slot_;
        KataGoAnalysisEngine* engine_;
    };

    // A running engine within `limit`, or nullopt when all are busy that long or an engine
    // cannot be started.
    std::optional<Lease> acquire(std::chrono::milliseconds limit);

    // How many engines the pool runs at most.
    std::size_t capacity() const { return slots_.size(); }

    // Stops every engine; later acquisitions fail.
    void shutdown();

  private:
    struct Slot {
        std::unique_ptr<KataGoAnalysisEngine> engine;
        bool busy = false;
    };
    void release(std::size_t slot);

    EnginePoolOptions options_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Slot> slots_;
    bool shut_down_ = false;
};

}  // namespace jorvo
