#pragma once
// A connection handed from the HTTP side to a WebSocket door: the stream on its strand, the
// upgrade request as read, and the slot that counts the connection against the server's limit.

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>

#include "http/shared_state.h"

namespace jorvo::server {

struct UpgradeRequest {
    boost::beast::tcp_stream stream;
    boost::beast::http::request<boost::beast::http::string_body> request;
    std::string path;  // still percent-encoded
    std::string remote_address;
    ConnectionSlot slot;
};

}  // namespace jorvo::server
