#include "engine/engine_game_worker.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "engine/katago_gtp.h"

namespace jorvo {

namespace {

auto log() {
    return logging::channel("katago");
}

void stop_quietly(KataGoGTP& engine) {
    try {
        engine.stop();
    } catch (const std::exception& e) {
        log()->debug("Engine stop failed: {}", e.what());
    }
}

}  // namespace

// The thread keeps this alive after the owner is gone, until its last job has ended.
struct EngineGameWorker::Shared {
    std::shared_ptr<KataGoGTP> engine;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool closed = false;

    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return closed || !jobs.empty(); });
                if (closed) break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            try {
                job(*engine);
            } catch (const std::exception& e) {
                log()->warn("Engine job failed: {}", e.what());
            } catch (...) {
                log()->warn("Engine job failed");
            }
        }
        // A job that was starting the engine when the worker closed may have launched it after
        // the stop of close(): this stop catches that one.
        stop_quietly(*engine);
    }
};

EngineGameWorker::EngineGameWorker(std::shared_ptr<KataGoGTP> engine)
    : shared_(std::make_shared<Shared>()) {
    shared_->engine = std::move(engine);
    try {
        std::thread([shared = shared_] { shared->run(); }).detach();
    } catch (const std::system_error& e) {
        log()->error("No thread for the engine: {}", e.what());
        shared_->closed = true;
    }
}

EngineGameWorker::~EngineGameWorker() {
    close();
}

void EngineGameWorker::post(Job job) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->closed) return;
        shared_->jobs.push_back(std::move(job));
    }
    shared_->wake.notify_one();
}

void EngineGameWorker::close() {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->closed) return;
        shared_->closed = true;
        shared_->jobs.clear();
    }
    shared_->wake.notify_one();
    // Stopping waits for the engine to quit; a running command then ends with no answer.
    try {
        std::thread([engine = shared_->engine] { stop_quietly(*engine); }).detach();
    } catch (const std::system_error& e) {
        log()->warn("No thread to stop the engine; it stops after its running command: {}",
                    e.what());
    }
}

bool EngineGameWorker::closed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->closed;
}

}  // namespace jorvo
