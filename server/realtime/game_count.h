#pragma once
// The referee's count of games ended by two passes, which decides their result: the players'
// own counts are not taken on trust. Counts run on threads of their own (one per count engine,
// each count after the one before on its thread), so that neither the hub nor the request
// workers wait for an engine.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/gtp_vertex.h"
#include "core/result_text.h"

namespace jorvo {
class AnalysisEnginePool;
}  // namespace jorvo

namespace jorvo::server::realtime {

class GameCounter {
  public:
    // The count of the moves with the komi; empty when the engine gives none.
    using Count = std::function<std::optional<CountResult>(const EngineMoveList&, double komi)>;
    // The count of game `no`, on the counting thread.
    using Deliver = std::function<void(int no, std::optional<CountResult> count)>;

    GameCounter(Count count, Deliver deliver, std::size_t threads = 1);
    // Waits for the counts in progress, if any; games still waiting are not counted.
    ~GameCounter();
    GameCounter(const GameCounter&) = delete;
    GameCounter& operator=(const GameCounter&) = delete;

    // False when too many games wait already; the game is then not counted.
    bool request(int no, EngineMoveList moves, double komi);

    static constexpr std::size_t kMaxWaiting = 512;

  private:
    struct Game {
        int no = 0;
        EngineMoveList moves;
        double komi = 7.5;
    };
    void run();

    Count count_;
    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Game> waiting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The count a client gets from the referee endpoint (Chinese rules, board 19, the same engine
// strength), so that the players' counts and the server's agree. `engines` are the server's
// count engines, which only other counts share.
std::optional<CountResult> referee_count(AnalysisEnginePool& engines, const EngineMoveList& moves,
                                         double komi);

// The result text of a count as the board writes it: the winner's colour, then the margin
// ("黒6目半勝ち"); the draw text ("持碁") for a draw.
std::string counted_result_text(const CountResult& count);

}  // namespace jorvo::server::realtime
