/*
 * Queues robot searches and answers them one at a time, oldest first. A request is stored under
 * the mutex and wakes the thread, which takes it out, leases an engine, searches and calls
 * `deliver`. The queue and the stop flag are shared between threads and are used only with the
 * mutex held.
 */
#include "realtime/robot_engine.h"

#include <exception>
#include <utility>

#include "core/constants.h"
#include "engine/engine_pool.h"
#include "logs/server_log.h"

namespace jorvo::server::realtime {

namespace {

auto& log() {
    static auto channel = server_channel("server.robots");
    return channel;
}

// How long a search waits for a free engine of the pool, which the referee shares.
constexpr auto kEngineWait = std::chrono::seconds(10);

}  // namespace

RobotEngine::RobotEngine(AnalysisEnginePool* engines, std::chrono::seconds max_time)
    : engines_(engines), max_time_(max_time), thread_([this] { run(); }) {}

RobotEngine::~RobotEngine() {
    {
        // Changed under the mutex so that the thread cannot miss the wake-up between testing its
        // condition and going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_all();
    // Can take as long as the search in progress, including up to 10 s of waiting for an engine.
    // The object must not be destroyed from `deliver`, which runs on this very thread.
    thread_.join();
}

bool RobotEngine::request(RobotSearch search) {
    {
        std::lock_guard lock(mutex_);
        // The search being computed has already left the queue and does not count towards the
        // limit.
        if (stopping_ || waiting_.size() >= kMaxWaiting) return false;
        waiting_.push_back(std::move(search));
    }
    wake_.notify_one();
    return true;
}

void RobotEngine::run() {
    for (;;) {
        RobotSearch search;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            search = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // Runs without the lock, so new requests can queue up during a search.
        auto move = think(search);
        if (search.deliver) search.deliver(std::move(move));
    }
}

std::optional<std::string> RobotEngine::think(const RobotSearch& search) {
    if (!engines_) return std::nullopt;
    try {
        auto lease = engines_->acquire(kEngineWait);
        if (!lease) {
            log()->warn("No engine free for a robot's move");
            return std::nullopt;
        }
        return lease->engine().best_move(search.history, search.komi, BOARD_SIZE, "chinese",
                                         search.human_profile, search.visits,
                                         static_cast<double>(max_time_.count()), false);
    } catch (const std::exception& e) {
        // A failed search answers nothing, just as a missing engine does, so the caller still
        // hears back.
        log()->warn("A robot's search failed: {}", e.what());
        return std::nullopt;
    }
}

}  // namespace jorvo::server::realtime
