#include "realtime/hub_loop.h"

#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

namespace jorvo::server::realtime {

namespace net = boost::asio;

struct HubLoop::Impl {
    explicit Impl(net::io_context& context) : io(context), strand(net::make_strand(context)) {}
    net::io_context& io;
    net::strand<net::io_context::executor_type> strand;
};

HubLoop::HubLoop(net::io_context& io) : impl_(std::make_unique<Impl>(io)) {}
HubLoop::~HubLoop() = default;

std::unique_ptr<HubLoop> HubLoop::another() const {
    return std::make_unique<HubLoop>(impl_->io);
}

net::io_context& HubLoop::io_context() const {
    return impl_->io;
}

void HubLoop::post(std::function<void()> work) {
    net::post(impl_->strand, std::move(work));
}

void HubLoop::dispatch(std::function<void()> work) {
    net::dispatch(impl_->strand, std::move(work));
}

bool HubLoop::on_strand() const {
    return impl_->strand.running_in_this_thread();
}

struct HubTimer::State {
    explicit State(HubLoop& loop) : timer(loop.impl().strand) {}
    net::steady_timer timer;
    // Bumped by every start and cancel: a wait that completed before its cancellation reached
    // the timer still sees that it is stale. Atomic for a timer destroyed on another thread
    // than its strand's (its owner then makes sure that the callback does nothing).
    std::atomic<unsigned long> generation = 0;
    std::atomic<bool> pending = false;
};

HubTimer::HubTimer(HubLoop& loop) : state_(std::make_shared<State>(loop)) {}

HubTimer::~HubTimer() {
    cancel();
}

void HubTimer::start(std::chrono::milliseconds delay, std::function<void()> fire) {
    auto& state = *state_;
    const auto generation = ++state.generation;
    state.pending = true;
    state.timer.expires_after(delay);
    state.timer.async_wait([weak = std::weak_ptr<State>(state_), generation,
                            fire = std::move(fire)](boost::system::error_code) {
        auto alive = weak.lock();
        if (!alive || alive->generation != generation) return;
        alive->pending = false;
        fire();
    });
}

void HubTimer::cancel() {
    ++state_->generation;
    state_->pending = false;
    state_->timer.cancel();
}

bool HubTimer::pending() const {
    return state_->pending;
}

}  // namespace jorvo::server::realtime
