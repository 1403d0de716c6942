/*
 * Keeps posted calls in an unsorted list and searches it afresh for the earliest one at each step,
 * so calls posted by a running call join the same advance(). A cancelled call stays listed until
 * it falls due and is then dropped.
 */
#include "fake_scheduler.h"

#include <algorithm>

namespace jorvo::test {

GoBoard::Scheduler FakeScheduler::scheduler() {
    return [this](std::function<void()> fn, int delay_ms) {
        UiCall call(std::make_shared<UiCall::State>());
        entries_.push_back({now_ + std::max(0, delay_ms), order_++, std::move(fn), call});
        return call;
    };
}

void FakeScheduler::advance(int ms) {
    const int until = now_ + ms;
    while (true) {
        auto next =
            std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
        if (next == entries_.end() || next->due > until) break;
        // Taken out of the list before it runs, because the call may post another and so move the
        // vector's storage.
        Entry entry = std::move(*next);
        entries_.erase(next);
        // Time stands at the due moment during the call: one that reposts itself after 1000 ms
        // runs three times in advance(3000).
        now_ = entry.due;
        if (entry.call.begin_run()) entry.fn();
    }
    now_ = until;
}

int FakeScheduler::pending() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const Entry& e) { return e.call.pending(); }));
}

}  // namespace jorvo::test
