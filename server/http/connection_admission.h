#pragma once
// A new connection admitted under its client's address (the peer's own, or the one a trusted
// proxy named) and handed to its HTTP session; refused when the server or that address holds
// its limit of connections.

#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "http/shared_state.h"

namespace jorvo::server {

void admit_connection(boost::asio::ip::tcp::socket socket,
                      const std::shared_ptr<SharedState>& state, const std::string& address);

}  // namespace jorvo::server
