#pragma once
// Drives the measured traffic of the load benchmark. A lane is one conversation that keeps at
// most one message in flight: a game whose side to move plays and waits for the relay to reach
// the opponent, or an echo connection that waits for its own message to come back. Lanes are
// paced (one message a second each, phases spread over the second) or flat out (the next
// message leaves as soon as the previous one arrived).

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "latency_summary.h"
#include "load_ws_client.h"

namespace boost::asio {
class io_context;
}

namespace jorvo::bench {

struct Lane {
    // Sends the lane's next message; false when the lane cannot go on (its game ended).
    std::function<bool()> send_next;
    bool in_flight = false;
    bool live = true;
    BenchClock::time_point sent_at{};
};

enum class Pace { OncePerSecond, FlatOut };

struct PhaseResult {
    LatencySummary latency;
    double deliveries_per_s = 0;  // measured messages that reached their receiver
    double frames_per_s = 0;      // every frame any client received
    std::size_t live_lanes = 0;
    std::size_t lost = 0;  // messages that never arrived; their lanes stop
};

class LaneDriver {
  public:
    // `frames_received` is the clients' running count of received frames.
    LaneDriver(boost::asio::io_context& io, std::vector<Lane>& lanes,
               const std::uint64_t& frames_received);

    // Flat out, a lane still waits `min_gap` between two of its messages (the server allows
    // each connection only so many messages a second).
    PhaseResult run(Pace pace, double warmup_s, double measure_s,
                    std::chrono::milliseconds min_gap = std::chrono::milliseconds(0));
    // The receiving side saw lane `index`'s message arrive at `at`.
    void delivered(std::size_t index, BenchClock::time_point at);
    // Whether `at` lies in the measured part of the current phase.
    bool measuring(BenchClock::time_point at) const {
        return at >= measure_from_ && at < phase_end_;
    }

  private:
    void send(std::size_t index);
    void schedule_paced(std::size_t index, BenchClock::time_point when);
    void send_at(std::size_t index, BenchClock::time_point when);

    boost::asio::io_context& io_;
    std::vector<Lane>& lanes_;
    const std::uint64_t& frames_received_;
    Pace pace_ = Pace::OncePerSecond;
    BenchClock::duration min_gap_{};
    BenchClock::time_point measure_from_{}, phase_end_{};
    std::vector<double> latencies_us_;
    std::uint64_t deliveries_ = 0;
    std::mt19937 random_{20261215};
};

// Runs the loop until `done` or the time limit; false on the limit.
bool run_until(boost::asio::io_context& io, const std::function<bool()>& done, double limit_s);

}  // namespace jorvo::bench
