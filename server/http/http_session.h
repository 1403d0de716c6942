#pragma once
// One HTTP connection, over TLS when the server has an identity: reads a request's header,
// finds its endpoint, reads a body no larger than that endpoint allows, runs the handler on its
// lane's workers (or answers "busy" when they are full) and writes the answer, all on the
// connection's strand with a time limit on every wait. Keep-alive is honoured.

#include <array>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/router.h"
#include "http/shared_state.h"
#include "net/transport_stream.h"

namespace jorvo::server {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    // `address` is the peer's, as the connection was admitted under it.
    HttpSession(boost::asio::ip::tcp::socket&& socket, std::shared_ptr<SharedState> state,
                std::string address);

    void run();

  private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

    void on_handshake(boost::system::error_code ec);
    void do_read_header();
    void on_header(boost::system::error_code ec);
    void do_read_body();
    void on_body(boost::system::error_code ec);
    void dispatch_to_handler();
    void send(ApiResponse response, bool keep_alive);
    void on_write(bool close, boost::system::error_code ec);
    void refuse(unsigned status, const std::string& reason);
    void close();
    void drain_then_close();
    void arm_deadline(double seconds);

    jorvo::net::TransportStream stream_;
    boost::beast::flat_buffer buffer_;
    std::shared_ptr<SharedState> state_;
    ConnectionSlot slot_;
    std::optional<Parser> parser_;
    const Route* route_ = nullptr;
    std::vector<std::string> params_;
    std::string remote_address_;
    std::string method_;
    std::string path_;
    std::shared_ptr<std::array<char, 4096>> discard_;
};

}  // namespace jorvo::server
