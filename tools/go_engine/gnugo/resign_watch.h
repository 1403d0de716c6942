#pragma once
// Judges the game in the background for the resignation rule of GTP play, on a second GNU Go
// process, so that genmove never waits for it: after each engine move the position is handed
// over, and the next genmove reads the newest judgement that is ready (one move behind at
// most while the opponent answers faster than the estimate).

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "gnugo_position.h"
#include "gnugo_session.h"

namespace jorvo::go_engine {

class ResignWatch {
  public:
    struct Judgement {
        long sequence = 0;  // grows with every judgement made
        std::size_t move_count = 0;
        double lead_black = 0;
        double winrate_black = 0.5;
    };

    ResignWatch(std::filesystem::path gnugo, int level, GnuGoRules rules);
    ~ResignWatch();
    ResignWatch(const ResignWatch&) = delete;
    ResignWatch& operator=(const ResignWatch&) = delete;

    // Replaces any position still waiting: only the newest one matters.
    void post(const PositionRecord& position);
    std::optional<Judgement> latest() const;

  private:
    void run();

    std::filesystem::path gnugo_;
    int level_;
    GnuGoRules rules_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<PositionRecord> pending_;
    std::optional<Judgement> latest_;
    bool stopping_ = false;
    std::shared_ptr<GnuGoSession> session_;  // swapped under mutex_, used by the thread
    std::thread thread_;
};

}  // namespace jorvo::go_engine
