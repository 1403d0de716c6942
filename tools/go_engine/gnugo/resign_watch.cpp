/*
 * Evaluates posted positions on one worker thread with its own GNU Go session. post() fills a
 * single slot, run() empties it, brings the session to that position and stores the result for
 * latest(). The mutex guards the slot, the result, the stop flag and the session pointer, but is
 * not held during the slow GNU Go exchanges, so callers do not wait for them.
 */
#include "resign_watch.h"

#include <sys/resource.h>

#include "position_evaluation.h"

namespace jorvo::go_engine {

ResignWatch::ResignWatch(std::filesystem::path gnugo, int level, GnuGoRules rules)
    : gnugo_(std::move(gnugo)), level_(level), rules_(std::move(rules)) {
    thread_ = std::thread([this] { run(); });
}

ResignWatch::~ResignWatch() {
    std::shared_ptr<GnuGoSession> session;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        session = session_;
    }
    // Ends an exchange the worker may be blocked in; without this, join() could last until the
    // 60-second deadline.
    if (session) session->interrupt();
    wake_.notify_all();
    thread_.join();
}

void ResignWatch::post(const PositionRecord& position) {
    {
        std::lock_guard lock(mutex_);
        pending_ = position;
    }
    wake_.notify_all();
}

std::optional<ResignWatch::Judgement> ResignWatch::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

void ResignWatch::run() {
    PositionRecord on_session;
    long sequence = 0;
    for (;;) {
        PositionRecord position;
        std::shared_ptr<GnuGoSession> session;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
            if (stopping_) return;
            position = std::move(*pending_);
            pending_.reset();
            session = session_;
        }
        if (!session || !session->alive()) {
            std::string error;
            session = GnuGoSession::start(gnugo_, level_, rules_, &error);
            // The position is dropped here, and a new start is tried at the next post.
            if (!session) continue;
            // Background work: it must not slow down the GNU Go that is choosing moves.
            setpriority(PRIO_PROCESS, static_cast<id_t>(session->pid()), 10);
            // A new process knows none of the earlier moves, so sync_position must not build on
            // the old record.
            on_session = PositionRecord{};
            std::lock_guard lock(mutex_);
            // A stop during start-up found no new session to interrupt, so the flag is checked
            // again before publishing it.
            if (stopping_) return;
            session_ = session;
        }
        auto deadline = Clock::now() + std::chrono::seconds(60);
        // A failure here or in the evaluation leaves the previous judgement in latest_.
        if (!sync_position(*session, on_session, position, deadline).ok) continue;
        EvaluationRequest request{&position, side_to_move(position), deadline};
        auto evaluation = evaluate_position(*session, request);
        if (!evaluation) continue;
        std::lock_guard lock(mutex_);
        latest_ = Judgement{++sequence, position.moves.size(), evaluation->lead_black,
                            evaluation->winrate_black};
    }
}

}  // namespace jorvo::go_engine
