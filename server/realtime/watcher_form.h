#pragma once
// Win rates for watchers, worked out by the referee engine on one background thread so that
// watched games never wait for it and the engine stays free for the referee most of the time.
// Only the newest position of each game waits its turn: a game that moved on while its last
// position was queued is evaluated once, at its newest move.

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "core/gtp_vertex.h"

namespace jorvo::server::realtime {

class SpectatorForm {
  public:
    // Black's winning chance in percent for the moves and komi; empty when it cannot be had.
    using Evaluate = std::function<std::optional<double>(const EngineMoveList&, double komi)>;
    // The result for game `no` after `move_count` moves; called on the background thread.
    using Deliver =
        std::function<void(int no, std::size_t move_count, std::optional<double> black_percent)>;

    SpectatorForm(Evaluate evaluate, Deliver deliver);
    // Waits for the evaluation in progress, if any, and stops the thread.
    ~SpectatorForm();
    SpectatorForm(const SpectatorForm&) = delete;
    SpectatorForm& operator=(const SpectatorForm&) = delete;

    // Replaces whatever position of the game was still waiting.
    void request(int no, std::size_t move_count, EngineMoveList moves, double komi);
    // Drops the game's waiting position (its last watcher left or it ended).
    void forget(int no);

  private:
    struct Position {
        std::size_t move_count = 0;
        EngineMoveList moves;
        double komi = 7.5;
    };
    void run();

    Evaluate evaluate_;
    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<int, Position> waiting_;
    int last_no_ = 0;  // games take turns: the next is the first after the last one served
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace jorvo::server::realtime
