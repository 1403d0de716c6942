/*
 * Gives each lane the connection with the same index: the lane sends one shared payload there, and
 * the frame that comes back on it is reported to the lane driver as that lane's delivery.
 */
#include "echo_load.h"

#include "net/cloud_messages.h"

namespace jorvo::bench {

namespace cloud = jorvo::net::cloud;

EchoLoad::EchoLoad(boost::asio::io_context& io, unsigned short port, int connections, int lanes)
    : connections_(connections), port_(port), fleet_(io) {
    ClockState clock{3600, 30, 5, false};
    payload_ = cloud::serialize(cloud::relayed_move(15, 3, cloud::clock_snapshot(clock, clock)));
    // Lanes take the first connections, so the count is cut to fit: 500 lanes on 400 connections
    // become 400. Connections beyond the lanes are opened but send nothing.
    lanes_.resize(static_cast<std::size_t>(std::clamp(lanes, 0, connections)));
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        lanes_[i].send_next = [this, i] {
            fleet_.send(i, payload_);
            return true;
        };
    }
    // The driver keeps references to lanes_ and to the fleet's counter; being declared after both,
    // it is destroyed before them.
    driver_ = std::make_unique<LaneDriver>(io, lanes_, fleet_.frames_received());
}

bool EchoLoad::open_all(double limit_s, std::string& error) {
    const std::vector<ClientFleet::Target> targets(static_cast<std::size_t>(connections_),
                                                   {port_, "/"});
    return fleet_.open_all(
        targets,
        [this](std::size_t client, std::string_view, BenchClock::time_point at) {
            driver_->delivered(client, at);
        },
        limit_s, error);
}

}  // namespace jorvo::bench
