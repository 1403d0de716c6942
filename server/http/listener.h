#pragma once
// Accepts TCP connections and hands each to its own HTTP session on its own strand.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <string>

#include "http/shared_state.h"

namespace jorvo::server {

class Listener : public std::enable_shared_from_this<Listener> {
  public:
    Listener(boost::asio::io_context& ioc, std::shared_ptr<SharedState> state);

    // Binds and listens; on failure logs it and returns false with the reason in `error`.
    bool open(const boost::asio::ip::tcp::endpoint& endpoint, std::string& error);
    unsigned short port() const;

    void run();
    // Stops accepting; open connections are left to finish.
    void stop();

  private:
    void do_accept();
    void on_accept(boost::system::error_code ec, boost::asio::ip::tcp::socket socket);

    boost::asio::io_context& ioc_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_timer_;
    std::shared_ptr<SharedState> state_;
};

}  // namespace jorvo::server
