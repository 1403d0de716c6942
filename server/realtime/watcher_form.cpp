/*
 * Runs one background thread that takes waiting games in turn, reads each position from its
 * source, evaluates it and delivers the result. The mutex guards the waiting map, the turn marker
 * and the stop flag; it is released while a source, the engine or the delivery runs, so request()
 * and forget() do not wait for an evaluation.
 */
#include "realtime/watcher_form.h"

namespace jorvo::server::realtime {

SpectatorForm::SpectatorForm(Evaluate evaluate, Deliver deliver,
                             std::chrono::milliseconds pause_after_failure)
    : evaluate_(std::move(evaluate)),
      deliver_(std::move(deliver)),
      pause_after_failure_(pause_after_failure),
      thread_([this] { run(); }) {}

SpectatorForm::~SpectatorForm() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void SpectatorForm::request(int no, Source source) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        waiting_[no] = std::move(source);
    }
    wake_.notify_one();
}

void SpectatorForm::forget(int no) {
    std::lock_guard lock(mutex_);
    // Removes only a waiting request; a result for a game already taken up is still delivered.
    waiting_.erase(no);
}

void SpectatorForm::run() {
    for (;;) {
        int no = 0;
        Source source;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            // With games 3, 5 and 9 waiting and 5 served last, 9 comes next; after 9 the search
            // wraps round to 3.
            auto next = waiting_.upper_bound(last_no_);
            if (next == waiting_.end()) next = waiting_.begin();
            no = next->first;
            source = std::move(next->second);
            waiting_.erase(next);
            last_no_ = no;
        }
        const auto position = source();
        if (!position) continue;
        const auto black = evaluate_(position->moves, position->komi);
        deliver_(no, position->move_count, black);
        if (!black) {
            std::unique_lock lock(mutex_);
            // Only stopping cuts the pause short; a new request does not.
            if (wake_.wait_for(lock, pause_after_failure_, [this] { return stopping_; })) return;
        }
    }
}

}  // namespace jorvo::server::realtime
