#pragma once
// The one way back to the UI thread: a queued call, optionally delayed (a delayed post is a
// timer). Safe to call from any thread once the application object exists.

#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace jorvo {

// A handle on one posted call. Copies share the call; cancel() before it runs drops it.
class UiCall {
  public:
    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
    };

    UiCall() = default;
    explicit UiCall(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Drops the call if it has not run yet; harmless afterwards or on an empty handle.
    void cancel() const;
    // Posted and neither run nor cancelled yet.
    bool pending() const;
    // Called by whoever runs the call: false when it was cancelled (it must not run then).
    bool begin_run() const;

  private:
    std::shared_ptr<State> state_;
};

// Runs `fn` on the UI thread after `delay_ms` (0: as soon as the event loop gets to it).
UiCall post_to_ui(std::function<void()> fn, int delay_ms = 0);

// The same, dropped when `context` (a UI-thread object) is destroyed before the call runs.
UiCall post_to_ui(QObject* context, std::function<void()> fn, int delay_ms = 0);

// True on the thread that runs the event loop.
bool on_ui_thread();

}  // namespace jorvo
