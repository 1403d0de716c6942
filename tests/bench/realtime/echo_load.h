#pragma once
// The same number of connections against the plain echo server. One lane per active
// connection: it sends a frame shaped like a relayed move and completes when the frame comes
// back.

#include <memory>
#include <string>

#include "client_fleet.h"
#include "lane_driver.h"

namespace jorvo::bench {

class EchoLoad {
  public:
    EchoLoad(boost::asio::io_context& io, unsigned short port, int connections, int lanes);

    bool open_all(double limit_s, std::string& error);
    LaneDriver& driver() { return *driver_; }
    ClientFleet& fleet() { return fleet_; }

  private:
    int connections_;
    unsigned short port_;
    ClientFleet fleet_;
    std::vector<Lane> lanes_;
    std::unique_ptr<LaneDriver> driver_;
    std::string payload_;
};

}  // namespace jorvo::bench
