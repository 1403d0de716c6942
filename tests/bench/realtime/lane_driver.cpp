/*
 * Sends messages on a set of lanes and times each from send to delivery, over a warm-up and a
 * measured window. run() sets the window, starts the lanes and turns the event loop itself; timers
 * and delivered() then keep the lanes going until the window ends. The callbacks are expected on
 * the thread that calls run(), since the lane state has no lock. A lane has at most one message
 * out, so one sent_at per lane is enough.
 */
#include "lane_driver.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>

namespace jorvo::bench {

namespace asio = boost::asio;

namespace {

BenchClock::duration seconds(double s) {
    return std::chrono::duration_cast<BenchClock::duration>(std::chrono::duration<double>(s));
}

void run_for(asio::io_context& io, std::chrono::milliseconds slice) {
    // A context that ran out of work stays stopped, and run_for would then return without running
    // anything new.
    if (io.stopped()) io.restart();
    io.run_for(slice);
}

}  // namespace

// The condition is tested between slices of about 5 ms, so the return can come that much after it
// turned true. It is also tested before the first slice, so a condition that already holds runs
// nothing.
bool run_until(asio::io_context& io, const std::function<bool()>& done, double limit_s) {
    const auto deadline = BenchClock::now() + seconds(limit_s);
    while (!done()) {
        if (BenchClock::now() > deadline) return false;
        run_for(io, std::chrono::milliseconds(5));
    }
    return true;
}

LaneDriver::LaneDriver(asio::io_context& io, std::vector<Lane>& lanes,
                       const std::uint64_t& frames_received)
    : io_(io), lanes_(lanes), frames_received_(frames_received) {}

void LaneDriver::send(std::size_t index) {
    auto& lane = lanes_[index];
    if (!lane.live || lane.in_flight) return;
    lane.sent_at = BenchClock::now();
    // Marked before send_next runs; a refusal takes the mark back and retires the lane.
    lane.in_flight = true;
    if (!lane.send_next()) {
        lane.in_flight = false;
        lane.live = false;
    }
}

void LaneDriver::schedule_paced(std::size_t index, BenchClock::time_point when) {
    // Ends the chain of beats at the phase end, so no paced timer is set for a time beyond it.
    if (when >= phase_end_) return;
    auto timer = std::make_shared<asio::steady_timer>(io_, when);
    // The handler holds the timer's shared pointer; without it the timer would be destroyed on
    // return and its wait cancelled.
    timer->async_wait([this, index, when, timer](boost::system::error_code ec) {
        if (ec) return;
        send(index);  // a message still in flight skips this beat
        // Counted from the planned time and not from now, so late handlers don't add up to a
        // slower pace.
        schedule_paced(index, when + std::chrono::seconds(1));
    });
}

void LaneDriver::send_at(std::size_t index, BenchClock::time_point when) {
    if (when <= BenchClock::now()) return send(index);
    auto timer = std::make_shared<asio::steady_timer>(io_, when);
    timer->async_wait([this, index, timer](boost::system::error_code ec) {
        if (!ec && BenchClock::now() < phase_end_) send(index);
    });
}

void LaneDriver::delivered(std::size_t index, BenchClock::time_point at) {
    if (index >= lanes_.size()) return;
    auto& lane = lanes_[index];
    // Drops an arrival that no send is waiting for, such as one for a lane already given up as
    // lost.
    if (!lane.in_flight) return;
    lane.in_flight = false;
    // The arrival time decides: a message sent in the warm-up and delivered in the window counts.
    if (at >= measure_from_ && at < phase_end_) {
        latencies_us_.push_back(
            std::chrono::duration<double, std::micro>(at - lane.sent_at).count());
        ++deliveries_;
    }
    // The gap runs from send to send. With 25 ms, a message delivered after 10 ms is followed 15
    // ms later, one delivered after 40 ms at once.
    if (pace_ == Pace::FlatOut && at < phase_end_) send_at(index, lane.sent_at + min_gap_);
}

PhaseResult LaneDriver::run(Pace pace, double warmup_s, double measure_s,
                            std::chrono::milliseconds min_gap) {
    pace_ = pace;
    min_gap_ = min_gap;
    latencies_us_.clear();
    deliveries_ = 0;
    const auto start = BenchClock::now();
    measure_from_ = start + seconds(warmup_s);
    phase_end_ = measure_from_ + seconds(measure_s);
    std::uniform_real_distribution<double> phase(0.0, 1.0);
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        if (pace == Pace::FlatOut) {
            send(i);
        } else {
            // A lane that draws 0.4 sends at 0.4 s, 1.4 s, 2.4 s and so on, which keeps the lanes
            // from sending in one burst.
            schedule_paced(i, start + seconds(phase(random_)));
        }
    }
    run_until(
        io_, [&] { return BenchClock::now() >= measure_from_; }, warmup_s + 60);
    // A copy, because frames_received_ refers to a counter that keeps running.
    const auto frames_before = frames_received_;
    const auto measured_start = BenchClock::now();
    run_until(
        io_, [&] { return BenchClock::now() >= phase_end_; }, measure_s + 60);
    const auto frames_after = frames_received_;
    // The loop can overrun the window by a slice, so frames are divided by the time really spent,
    // while deliveries, filtered by arrival time, are divided by measure_s.
    const double elapsed =
        std::chrono::duration<double>(BenchClock::now() - measured_start).count();

    // Let the last messages land so that the next phase starts with every lane idle.
    run_until(
        io_,
        [&] {
            for (const auto& lane : lanes_) {
                if (lane.live && lane.in_flight) return false;
            }
            return true;
        },
        30);
    PhaseResult result;
    // Lanes still waiting after the 30 s are counted as lost and stay out of later phases, because
    // live is not set again.
    for (auto& lane : lanes_) {
        if (lane.live && lane.in_flight) {
            lane.in_flight = false;
            lane.live = false;
            ++result.lost;
        }
    }
    result.latency = summarize(latencies_us_);
    result.deliveries_per_s = static_cast<double>(deliveries_) / measure_s;
    result.frames_per_s = static_cast<double>(frames_after - frames_before) / elapsed;
    for (const auto& lane : lanes_) result.live_lanes += lane.live ? 1 : 0;
    return result;
}

}  // namespace jorvo::bench
