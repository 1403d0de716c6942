#pragma once
// A connection handed from the HTTP side to a WebSocket door: the stream on its strand (TLS
// already set up when the server has it), the upgrade request as read, and the slot that counts
// the connection against the server's limits.

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>

#include "http/shared_state.h"
#include "net/transport_stream.h"

namespace jorvo::server {

struct UpgradeRequest {
    jorvo::net::TransportStream stream;
    boost::beast::http::request<boost::beast::http::string_body> request;
    std::string path;  // still percent-encoded
    std::string remote_address;
    ConnectionSlot slot;
};

}  // namespace jorvo::server
