#pragma once
// One HTTP connection: reads a request's header, finds its endpoint, reads a body no larger
// than that endpoint allows, runs the handler on the worker pool and writes the answer, all on
// the connection's strand with a time limit on every wait. Keep-alive is honoured.

#include <array>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/router.h"
#include "http/shared_state.h"

namespace jorvo::server {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(boost::asio::ip::tcp::socket&& socket, std::shared_ptr<SharedState> state);

    void run();

  private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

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

    boost::beast::tcp_stream stream_;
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
