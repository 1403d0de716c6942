/*
 * Producers change the queue under the mutex and then wake waiters, while pop sleeps until a line,
 * the end marker or its time limit.
 */
#include "engine/line_queue.h"

namespace jorvo {

void LineQueue::push(std::string line) {
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    ready_.notify_all();
}

void LineQueue::push_end() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    ready_.notify_all();
}

LineQueue::Item LineQueue::pop(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, limit, [this] { return !lines_.empty() || ended_; });
    // Lines are checked before the end marker: two queued lines and an end give Line, Line, then
    // End on every later call.
    if (!lines_.empty()) {
        Item item{Item::Kind::Line, std::move(lines_.front())};
        lines_.pop_front();
        return item;
    }
    if (ended_) return {Item::Kind::End, {}};
    return {Item::Kind::Timeout, {}};
}

}  // namespace jorvo
