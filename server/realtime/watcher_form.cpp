#include "realtime/watcher_form.h"

namespace jorvo::server::realtime {

SpectatorForm::SpectatorForm(Evaluate evaluate, Deliver deliver)
    : evaluate_(std::move(evaluate)), deliver_(std::move(deliver)), thread_([this] { run(); }) {}

SpectatorForm::~SpectatorForm() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void SpectatorForm::request(int no, std::size_t move_count, EngineMoveList moves, double komi) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        waiting_[no] = Position{move_count, std::move(moves), komi};
    }
    wake_.notify_one();
}

void SpectatorForm::forget(int no) {
    std::lock_guard lock(mutex_);
    waiting_.erase(no);
}

void SpectatorForm::run() {
    for (;;) {
        int no = 0;
        Position position;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            auto next = waiting_.upper_bound(last_no_);
            if (next == waiting_.end()) next = waiting_.begin();
            no = next->first;
            position = std::move(next->second);
            waiting_.erase(next);
            last_no_ = no;
        }
        const auto black = evaluate_(position.moves, position.komi);
        deliver_(no, position.move_count, black);
    }
}

}  // namespace jorvo::server::realtime
