#pragma once
// Virtual time for the board's delayed calls: advance() runs every call that falls due, in time
// order (calls posted meanwhile included), so clock ticks and auto-replay steps can be checked
// second by second without waiting.

#include <functional>
#include <memory>
#include <vector>

#include "ui/board/go_board.h"
#include "ui/post_to_ui.h"

namespace jorvo::test {

class FakeScheduler {
  public:
    GoBoard::Scheduler scheduler();
    void advance(int ms);
    int now() const { return now_; }
    // Calls posted and neither run nor cancelled.
    int pending() const;

  private:
    struct Entry {
        int due;
        long order;
        std::function<void()> fn;
        UiCall call;
    };
    std::vector<Entry> entries_;
    int now_ = 0;
    long order_ = 0;
};

}  // namespace jorvo::test
