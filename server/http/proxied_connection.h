#pragma once
// A connection from a trusted proxy: its PROXY protocol header is read first, within a time
// limit, and the connection is then admitted under the client's address it names. A proxy that
// sends no valid header is cut off: a trusted proxy always sends one.

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <string>

#include "http/proxy_header.h"
#include "http/shared_state.h"

namespace jorvo::server {

class ProxiedConnection : public std::enable_shared_from_this<ProxiedConnection> {
  public:
    ProxiedConnection(boost::asio::ip::tcp::socket socket, std::shared_ptr<SharedState> state,
                      std::string proxy);
    void run();

    // Time for the header, which a proxy sends as soon as it has connected.
    static constexpr std::chrono::seconds kHeaderLimit{5};

  private:
    void read_more();
    void on_read(boost::system::error_code ec, std::size_t bytes);

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer deadline_;
    std::shared_ptr<SharedState> state_;
    const std::string proxy_;
    ProxyHeaderReader header_;
    std::array<char, ProxyHeaderReader::kMaxVersion2Body> buffer_{};
};

}  // namespace jorvo::server
