#include "realtime/running_game_keeper.h"

#include "logs/server_log.h"

namespace jorvo::server::realtime {

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

}  // namespace

RunningGameKeeper::RunningGameKeeper(Storage& storage, Runner run_blocking)
    : storage_(storage), run_blocking_(std::move(run_blocking)) {}

void RunningGameKeeper::set_owner(std::string owner) {
    std::lock_guard guard(mutex_);
    owner_ = std::move(owner);
}

std::string RunningGameKeeper::owner() const {
    std::lock_guard guard(mutex_);
    return owner_;
}

void RunningGameKeeper::keep(RunningGame game) {
    const auto number = game.number;
    enqueue(number, Write{Kind::Keep, std::move(game), {}, {}});
}

void RunningGameKeeper::hand_over(RunningGame game) {
    const auto number = game.number;
    enqueue(number, Write{Kind::HandOver, std::move(game), {}, {}});
}

void RunningGameKeeper::forget(std::int64_t number) {
    enqueue(number, Write{Kind::Forget, {}, {}, {}});
}

void RunningGameKeeper::record_and_forget(std::int64_t number, NewGameRecord record,
                                          std::function<void(bool)> done) {
    enqueue(number, Write{Kind::Record, {}, std::move(record), std::move(done)});
}

void RunningGameKeeper::enqueue(std::int64_t number, Write write) {
    {
        std::lock_guard guard(mutex_);
        // A game handed over belongs to another process now.
        if (handed_over_.count(number)) return;
        if (write.kind == Kind::HandOver) handed_over_.insert(number);
        auto& queue = queues_[number];
        if (write.kind == Kind::Keep && !queue.writes.empty() &&
            queue.writes.back().kind == Kind::Keep) {
            queue.writes.back() = std::move(write);
            return;
        }
        queue.writes.push_back(std::move(write));
        if (queue.busy) return;
        queue.busy = true;
    }
    run_blocking_([this, number] { drain(number); });
}

void RunningGameKeeper::drain(std::int64_t number) {
    for (;;) {
        Write write;
        std::string owner;
        {
            std::lock_guard guard(mutex_);
            auto& queue = queues_[number];
            if (queue.writes.empty()) {
                queues_.erase(number);
                if (queues_.empty()) all_written_.notify_all();
                return;
            }
            write = std::move(queue.writes.front());
            queue.writes.pop_front();
            owner = owner_;
        }
        perform(number, write, owner);
    }
}

void RunningGameKeeper::perform(std::int64_t number, Write& write, const std::string& owner) {
    switch (write.kind) {
        case Kind::Keep:
            write.game.owner = owner;
            if (!storage_.keep_running_game(write.game, owner)) {
                log()->warn("Game {} could not be kept in the storage as it stands", number);
            }
            return;
        case Kind::HandOver:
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
            if (write.done) write.done(ok);
            return;
        }
    }
}

bool RunningGameKeeper::wait_until_written(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return all_written_.wait_for(lock, limit, [this] { return queues_.empty(); });
}

}  // namespace jorvo::server::realtime
