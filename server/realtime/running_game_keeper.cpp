/*
 * Callers queue writes per game under one mutex, and a single writer thread takes them out and
 * runs them against the storage with the mutex released, so a slow storage does not hold up the
 * callers. Two containers work as a pair: `waiting_` keeps a game's writes in order, and `turns_`
 * holds that game's number once for as long as it has writes waiting. Once a hand-over is queued,
 * later writes for that number are dropped on entry. A stop that wants the queue emptied has to
 * call wait_until_written before the keeper is destroyed.
 */
#include "realtime/running_game_keeper.h"

#include "logs/server_log.h"

namespace jorvo::server::realtime {

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

}  // namespace

RunningGameKeeper::RunningGameKeeper(Storage& storage)
    : storage_(storage), writer_([this] { write_all(); }) {}

RunningGameKeeper::~RunningGameKeeper() {
    {
        // The flag changes under the mutex so that the writer cannot test its condition, miss the
        // change and then sleep through the notification, which would leave the join below waiting
        // forever.
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

void RunningGameKeeper::set_owner(std::string owner) {
    std::lock_guard guard(mutex_);
    owner_ = std::move(owner);
}

std::string RunningGameKeeper::owner() const {
    std::lock_guard guard(mutex_);
    return owner_;
}

void RunningGameKeeper::keep(RunningGame game, RunningGameState state) {
    const auto number = game.number;
    enqueue(number, Write{Kind::Keep, std::move(game), std::move(state), {}, {}});
}

void RunningGameKeeper::hand_over(RunningGame game, RunningGameState state) {
    const auto number = game.number;
    enqueue(number, Write{Kind::HandOver, std::move(game), std::move(state), {}, {}});
}

void RunningGameKeeper::forget(std::int64_t number) {
    enqueue(number, Write{Kind::Forget, {}, {}, {}, {}});
}

void RunningGameKeeper::record_and_forget(std::int64_t number, NewGameRecord record,
                                          std::function<void(bool)> done) {
    enqueue(number, Write{Kind::Record, {}, {}, std::move(record), std::move(done)});
}

void RunningGameKeeper::enqueue(std::int64_t number, Write write) {
    {
        std::lock_guard guard(mutex_);
        // A game handed over belongs to another process now.
        if (handed_over_.count(number)) return;
        // Marked when queued rather than when written, so a keep asked for later cannot land
        // behind the hand-over. Writes queued earlier still go out before it.
        if (write.kind == Kind::HandOver) handed_over_.insert(number);
        auto& writes = waiting_[number];
        if (writes.empty()) turns_.push_back(number);
        // Only the last waiting write can be replaced, and only a Keep by a Keep: Keep A, Keep B
        // leaves B alone, while Keep A, Forget, Keep B stays three writes. The number already has
        // its turn here, so the writer needs no wake.
        if (write.kind == Kind::Keep && !writes.empty() && writes.back().kind == Kind::Keep) {
            writes.back() = std::move(write);
            return;
        }
        writes.push_back(std::move(write));
    }
    wake_.notify_one();
}

void RunningGameKeeper::write_all() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !turns_.empty(); });
        // The process ends: what the stop did not write in its time (a storage that does not
        // answer) is given up rather than holding the exit.
        if (stopping_) return;
        // One write of the game whose turn it is; its next one waits for the other games'.
        const auto number = turns_.front();
        turns_.pop_front();
        auto found = waiting_.find(number);
        if (found == waiting_.end() || found->second.empty()) continue;
        Write write = std::move(found->second.front());
        found->second.pop_front();
        if (found->second.empty()) {
            waiting_.erase(found);
        } else {
            // Back to the end of the line: with two writes waiting for game 1 and one for game 2,
            // the order is 1, 2, 1.
            turns_.push_back(number);
        }
        const auto owner = owner_;
        // The last number leaves `turns_` before its write has run; this flag keeps
        // wait_until_written from reporting completion in between.
        writing_ = true;
        lock.unlock();
        perform(number, write, owner);
        lock.lock();
        writing_ = false;
        if (turns_.empty()) all_written_.notify_all();
    }
}

void RunningGameKeeper::perform(std::int64_t number, Write& write, const std::string& owner) {
    if (write.state) write.game.state = write_running_game_state(*write.state);
    switch (write.kind) {
        case Kind::Keep:
            write.game.owner = owner;
            if (!storage_.keep_running_game(write.game, owner)) {
                log()->warn("Game {} could not be kept in the storage as it stands", number);
            }
            return;
        case Kind::HandOver:
            // The stored game names no owner, while the second argument still passes the one this
            // process holds.
            write.game.owner.clear();
            if (storage_.keep_running_game(write.game, owner)) {
                log()->info("Game {} handed over in the storage", number);
            } else {
                log()->error("Game {} could not be handed over in the storage", number);
            }
            return;
        case Kind::Forget:
            if (!storage_.forget_running_game(number)) {
                log()->error("Game {} ended but its running state could not be removed", number);
            }
            return;
        case Kind::Record: {
            const auto stored = storage_.add_record_ending_game(write.record, number);
            const bool ok = !stored.failed && stored.value;
            // Without its record the game must still not come back as running.
            if (!ok && !storage_.forget_running_game(number)) {
                log()->error("Game {} ended but its running state could not be removed", number);
            }
            // Called without the mutex held, so the callback may queue further writes, but the
            // time it takes delays the writes of all games.
            if (write.done) write.done(ok);
            return;
        }
    }
}

bool RunningGameKeeper::wait_until_written(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return all_written_.wait_for(lock, limit, [this] { return turns_.empty() && !writing_; });
}

}  // namespace jorvo::server::realtime
