#pragma once
// Writes the running games of this process to the storage, one game's writes in the order they
// were asked for and never two of one game at once, on the blocking workers. A game that moves
// faster than the storage writes is written as it stands last: a write not yet begun is
// replaced by a newer one of the same game.
//
// Each game is held by one process of the service (`owner`, empty for a process on its own).
// A process that stops hands its games over: written free for another to take, and written no
// more from here.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "storage/storage.h"

namespace jorvo::server::realtime {

class RunningGameKeeper {
  public:
    using Runner = std::function<void(std::function<void()>)>;
    RunningGameKeeper(Storage& storage, Runner run_blocking);
    RunningGameKeeper(const RunningGameKeeper&) = delete;
    RunningGameKeeper& operator=(const RunningGameKeeper&) = delete;

    // Before the first game (any thread).
    void set_owner(std::string owner);
    std::string owner() const;

    // Any thread. `game.owner` is set here.
    void keep(RunningGame game);
    void hand_over(RunningGame game);
    void forget(std::int64_t number);
    // The record of a game that ended, stored as its running state is forgotten; `done` is
    // told (on a worker) whether the record was stored.
    void record_and_forget(std::int64_t number, NewGameRecord record,
                           std::function<void(bool stored)> done);

    // Waits until every write asked for so far is done, or `limit` passes; true when done.
    // Not on a blocking worker.
    bool wait_until_written(std::chrono::milliseconds limit);

  private:
    enum class Kind { Keep, HandOver, Forget, Record };
    struct Write {
        Kind kind = Kind::Keep;
        RunningGame game;
        NewGameRecord record;
        std::function<void(bool)> done;
    };
    struct Queue {
        std::deque<Write> writes;
        bool busy = false;
    };
    void enqueue(std::int64_t number, Write write);
    void drain(std::int64_t number);
    void perform(std::int64_t number, Write& write, const std::string& owner);

    Storage& storage_;
    Runner run_blocking_;
    mutable std::mutex mutex_;
    std::condition_variable all_written_;
    std::string owner_;
    std::map<std::int64_t, Queue> queues_;
    std::set<std::int64_t> handed_over_;
};

}  // namespace jorvo::server::realtime
