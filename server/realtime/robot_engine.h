#pragma once
// The server's own search for a robot whose moves no client computes any more (an offloaded
// game taken over). Searches run one after another on a thread of their own with an engine of
// the referee's pool, so that neither the hub nor a game's strand waits for the engine; each
// answer goes to the caller's `deliver`, on the search thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/move.h"

namespace jorvo {
class AnalysisEnginePool;
}  // namespace jorvo

namespace jorvo::server::realtime {

struct RobotSearch {
    MoveHistory history;
    double komi = 7.5;
    int visits = 50;
    std::string human_profile;
    // A vertex, "pass", or nothing when no engine answered.
    std::function<void(std::optional<std::string> move)> deliver;
};

class RobotEngine {
  public:
    // `engines` may be null: every search then answers nothing at once.
    RobotEngine(AnalysisEnginePool* engines, std::chrono::seconds max_time);
    // Waits for the search in progress, if any; searches still waiting are dropped unanswered.
    ~RobotEngine();
    RobotEngine(const RobotEngine&) = delete;
    RobotEngine& operator=(const RobotEngine&) = delete;

    // False when too many searches wait already (nothing is delivered then).
    bool request(RobotSearch search);

    static constexpr std::size_t kMaxWaiting = 256;

  private:
    void run();
    std::optional<std::string> think(const RobotSearch& search);

    AnalysisEnginePool* engines_;
    std::chrono::seconds max_time_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<RobotSearch> waiting_;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once the rest is there
};

}  // namespace jorvo::server::realtime
