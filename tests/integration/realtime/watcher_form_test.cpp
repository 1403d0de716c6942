// The watchers' win-rate queue: while the engine works on one position, only the newest
// position of each game waits, games take turns, and a game that is forgotten is not evaluated.

#include "realtime/watcher_form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace jorvo::server::realtime {
namespace {

using namespace std::chrono_literals;

struct Evaluated {
    int no;
    std::size_t move_count;
};

class FormQueue {
  public:
    explicit FormQueue(std::chrono::milliseconds pause_after_failure = 5s)
        : form_(
              [this](const EngineMoveList& moves, double komi) -> std::optional<double> {
                  std::unique_lock lock(mutex_);
                  ++started_;
                  changed_.notify_all();
                  changed_.wait(lock, [this] { return open_; });
                  if (komi < 0) return std::nullopt;
                  return static_cast<double>(moves.size());
              },
              [this](int no, std::size_t move_count, std::optional<double> black) {
                  std::lock_guard lock(mutex_);
                  if (black) {
                      EXPECT_EQ(*black, static_cast<double>(move_count));
                  }
                  done_.push_back({no, move_count});
                  changed_.notify_all();
              },
              pause_after_failure) {}

    ~FormQueue() { release(); }

    void request(int no, std::size_t moves, double komi = 7.5) {
        form_.request(no, [moves, komi] {
            return std::optional<SpectatorForm::Position>(
                {moves, EngineMoveList(moves, {"B", "pass"}), komi});
        });
    }
    void forget(int no) { form_.forget(no); }
    int started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    bool wait_started(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return started_ >= count; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    std::vector<Evaluated> wait_done(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 30s, [&] { return done_.size() >= count; });
        return done_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    bool open_ = false;
    std::vector<Evaluated> done_;
    SpectatorForm form_;  // last: its thread stops before the members it uses go
};

TEST(SpectatorForm, OnlyTheNewestPositionOfEachGameWaitsAndGamesTakeTurns) {
    FormQueue queue;
    queue.request(1, 10);
    ASSERT_TRUE(queue.wait_started(1));
    // While the engine is busy: game 1 moves on twice, games 2 and 3 ask once each.
    queue.request(1, 11);
    queue.request(3, 4);
    queue.request(1, 12);
    queue.request(2, 7);
    queue.forget(3);
    queue.release();
    const auto done = queue.wait_done(3);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0].no, 1);
    EXPECT_EQ(done[0].move_count, 10u);
    // After game 1 it is game 2's turn, then game 1's newest position; 11 is never evaluated.
    EXPECT_EQ(done[1].no, 2);
    EXPECT_EQ(done[1].move_count, 7u);
    EXPECT_EQ(done[2].no, 1);
    EXPECT_EQ(done[2].move_count, 12u);
}

// Without an engine every evaluation fails at once; asking again straight away would spin.
TEST(SpectatorForm, AFailedEvaluationIsNotFollowedAtOnceByTheNext) {
    FormQueue queue(std::chrono::hours(1));
    queue.release();
    queue.request(1, 10, -1);  // a negative komi makes this engine fail
    ASSERT_EQ(queue.wait_done(1).size(), 1u);
    queue.request(2, 5);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(queue.started(), 1) << "the next position went to the engine at once";
    // Stopping does not wait for the pause to end.
}

}  // namespace
}  // namespace jorvo::server::realtime
