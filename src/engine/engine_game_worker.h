#pragma once
// EngineGameWorker: the one thread through which every command of a game's engine goes, in the
// order it was handed over. The caller (the UI thread) never waits on the engine: it posts a job
// and hears of the result through whatever the job reports to. Closing drops the jobs not yet
// run and stops the engine without waiting, interrupting a command that is running.

#include <functional>
#include <memory>

namespace jorvo {

class KataGoGTP;

class EngineGameWorker {
  public:
    using Job = std::function<void(KataGoGTP& engine)>;

    // Takes the engine (not started yet or already running) and starts the thread.
    explicit EngineGameWorker(std::shared_ptr<KataGoGTP> engine);
    // Closes.
    ~EngineGameWorker();
    EngineGameWorker(const EngineGameWorker&) = delete;
    EngineGameWorker& operator=(const EngineGameWorker&) = delete;

    // Runs `job` on the worker thread after every job posted before it; dropped once closed.
    void post(Job job);
    // Drops what has not run yet and stops the engine off the calling thread. The engine is also
    // stopped once the running job ends, so a job that starts the engine while the worker closes
    // leaves no process behind. Idempotent; never waits.
    void close();
    bool closed() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace jorvo
