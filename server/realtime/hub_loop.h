#pragma once
// A strand of the real-time side: work posted to it runs one piece after another, in order,
// on whichever I/O thread is free. The hub's strand holds who is online, offers and the
// routing of games; each running game has a strand of its own (another()), so that games are
// played on as many cores as there are I/O threads while each game sees its events in order.
// Connections read and write on their own strands. Timers fire on the strand they belong to.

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
    // The same, but at once on the calling thread when the strand is free and the caller runs
    // on one of the I/O threads: no hand-over to another thread. The caller must not hold
    // anything that `work` may want.
    void dispatch(std::function<void()> work);
    // True on the strand (for checks in debug builds and tests).
    bool on_strand() const;
    // A new strand on the same I/O threads.
    std::unique_ptr<HubLoop> another() const;
    // The I/O threads' context, for work that waits on sockets of its own there.
    boost::asio::io_context& io_context() const;

    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// A one-shot timer on a strand. Starting it again replaces the pending wait; cancel() and
// destruction guarantee that the callback will not run, even if its time has already come.
// Use on the strand only (or while nothing else can use it).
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
