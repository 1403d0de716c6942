#pragma once
// Win rates for watchers, worked out by the referee engine on one background thread so that
// watched games never wait for it and the engine stays free for the referee most of the time.
// Only the newest position of each game waits its turn: a game that moved on while its last
// position was queued is evaluated once, at its newest move. An engine that gave no answer is
// left alone for a while: without one (none installed, all busy with the referee) the thread
// would otherwise spin through the waiting games and take the CPU from the games themselves.

#include <chrono>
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
    // A game's position as it stands when its turn comes; nothing once the game is gone.
    struct Position {
        std::size_t move_count = 0;
        EngineMoveList moves;
        double komi = 7.5;
    };
    using Source = std::function<std::optional<Position>()>;

    static constexpr std::chrono::milliseconds kPauseAfterFailure{5000};
    SpectatorForm(Evaluate evaluate, Deliver deliver,
                  std::chrono::milliseconds pause_after_failure = kPauseAfterFailure);
    // Waits for the evaluation in progress, if any, and stops the thread.
    ~SpectatorForm();
    SpectatorForm(const SpectatorForm&) = delete;
    SpectatorForm& operator=(const SpectatorForm&) = delete;

    // The game has a new position. It is read from `source` on the background thread when the
    // game's turn comes, so that a game that moves on while others are evaluated costs nothing
    // per move; a request while one waits replaces its source.
    void request(int no, Source source);
    // Drops the game's waiting position (its last watcher left or it ended).
    void forget(int no);

  private:
    void run();

    Evaluate evaluate_;
    Deliver deliver_;
    std::chrono::milliseconds pause_after_failure_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<int, Source> waiting_;
    int last_no_ = 0;  // games take turns: the next is the first after the last one served
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace jorvo::server::realtime
