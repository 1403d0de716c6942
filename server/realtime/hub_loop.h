#pragma once
// The one strand on which all real-time state lives (who is online, offers, game rooms and
// their clocks). Connections read and write on their own strands in parallel; everything they
// hear goes through here in order, so the state needs no locks and every room sees its events
// one after another. Timers fire on the same strand.

#include <chrono>
#include <functional>
#include <memory>

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace jorvo::server::realtime {

class HubTimer;

class HubLoop {
  public:
    explicit HubLoop(boost::asio::io_context& io);
    ~HubLoop();
    HubLoop(const HubLoop&) = delete;
    HubLoop& operator=(const HubLoop&) = delete;

    // Runs `work` on the strand, after everything posted before it. Any thread.
    void post(std::function<void()> work);
    // True on the strand (for checks in debug builds and tests).
    bool on_strand() const;

    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// A one-shot timer on the hub's strand. Starting it again replaces the pending wait; cancel()
// and destruction guarantee that the callback will not run, even if its time has already come.
// Use on the strand only.
class HubTimer {
  public:
    explicit HubTimer(HubLoop& loop);
    ~HubTimer();
    HubTimer(const HubTimer&) = delete;
    HubTimer& operator=(const HubTimer&) = delete;

    void start(std::chrono::milliseconds delay, std::function<void()> fire);
    void cancel();
    bool pending() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace jorvo::server::realtime
