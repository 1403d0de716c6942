#pragma once
// Writes the running games of this process to the storage, one game's writes in the order they
// were asked for, on a thread of its own: the workers that logins and records wait for never
// queue behind the games' writes. A game that moves faster than the storage writes is written
// as it stands last (a write not yet begun is replaced by a newer one of the same game), so a
// busy server writes each game less often rather than falling behind.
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
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "realtime/running_game_state.h"
#include "storage/storage.h"

namespace jorvo::server::realtime {

class RunningGameKeeper {
  public:
    explicit RunningGameKeeper(Storage& storage);
    // Finishes the write under way; those not begun are dropped (see wait_until_written).
    ~RunningGameKeeper();
    RunningGameKeeper(const RunningGameKeeper&) = delete;
    RunningGameKeeper& operator=(const RunningGameKeeper&) = delete;

    // Before the first game (any thread).
    void set_owner(std::string owner);
    std::string owner() const;

    // Any thread. `game.owner` is set here, and `game.state` written from `state` when the
    // write begins: a game that moves faster than the storage is not written out for each
    // state replaced before its turn.
    void keep(RunningGame game, RunningGameState state);
    void hand_over(RunningGame game, RunningGameState state);
    void forget(std::int64_t number);
    // The record of a game that ended, stored as its running state is forgotten; `done` is
    // told (on the keeper's thread) whether the record was stored.
    void record_and_forget(std::int64_t number, NewGameRecord record,
                           std::function<void(bool stored)> done);

    // Waits until every write asked for so far is done, or `limit` passes; true when done.
    bool wait_until_written(std::chrono::milliseconds limit);

  private:
    enum class Kind { Keep, HandOver, Forget, Record };
    struct Write {
        Kind kind = Kind::Keep;
        RunningGame game;
        std::optional<RunningGameState> state;
        NewGameRecord record;
        std::function<void(bool)> done;
    };
    void enqueue(std::int64_t number, Write write);
    void write_all();
    void perform(std::int64_t number, Write& write, const std::string& owner);

    Storage& storage_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable all_written_;
    std::string owner_;
    // Each game's writes not yet begun, and the games in the order they have writes waiting.
    std::map<std::int64_t, std::deque<Write>> waiting_;
    std::deque<std::int64_t> turns_;
    bool writing_ = false;
    bool stopping_ = false;
    std::set<std::int64_t> handed_over_;
    std::thread writer_;  // last: it starts once the rest is there
};

}  // namespace jorvo::server::realtime
