/*
 * Serves one connection, request after request. A request passes from the header through the
 * checks on path, route and size to the body, then to a worker of the route's lane, and its answer
 * comes back to the stream's executor to be written; after that the session reads the next header
 * or closes. One step starts the next, so the parser, the route and the other request fields need
 * no lock. Each pending operation holds a shared pointer to the session, which lives as long as
 * something is pending.
 */
#include "http/http_session.h"

#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cctype>
#include <chrono>
#include <exception>

#include "addresses/address_group.h"
#include "http/upgrade_request.h"
#include "http/url.h"
#include "logs/server_log.h"

namespace jorvo::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

namespace {

auto& log() {
    static auto channel = server_channel("server.http");
    return channel;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool expects_continue(const http::request<http::string_body>& request) {
    auto found = request.find(http::field::expect);
    return found != request.end() && lower(std::string(found->value())) == "100-continue";
}

// Nothing a handler throws gets past here into the worker. The client learns only that it was a
// 500; the details go to the log.
ApiResponse run_handler(const Route& route, const ApiRequest& request) {
    try {
        return route.handler(request);
    } catch (const std::exception& e) {
        log()->error("Handler of {} {} failed: {}", route.method, route.pattern, e.what());
    } catch (...) {
        log()->error("Handler of {} {} failed", route.method, route.pattern);
    }
    return ApiResponse::error(500, "internal error");
}

}  // namespace

namespace {

jorvo::net::TransportStream make_stream(net::ip::tcp::socket&& socket, SharedState& state) {
    beast::tcp_stream tcp(std::move(socket));
    if (auto* tls = state.tls()) return jorvo::net::TransportStream(std::move(tcp), *tls);
    return jorvo::net::TransportStream(std::move(tcp));
}

}  // namespace

// Members are initialised in the order they are declared, not in the order of this list. The
// stream must be made before state is moved from, slot_ needs state_ to be set, and address must
// be used for the slot before it is moved.
HttpSession::HttpSession(net::ip::tcp::socket&& socket, std::shared_ptr<SharedState> state,
                         std::string address)
    : stream_(make_stream(std::move(socket), *state)),
      state_(std::move(state)),
      slot_(state_, address),
      remote_address_(std::move(address)) {}

// Needs a shared_ptr that already owns the session, so it cannot be called from the constructor.
// The first step goes through the stream's executor, as the later ones do.
void HttpSession::run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
        auto* tls = self->stream_.tls();
        if (!tls) return self->do_read_header();
        // The handshake gets a deadline of its own, and do_read_header() sets a new one for the
        // request.
        self->arm_deadline(self->state_->options().request_timeout_s);
        tls->async_handshake(net::ssl::stream_base::server,
                             [self](boost::system::error_code ec) { self->on_handshake(ec); });
    });
}

void HttpSession::on_handshake(boost::system::error_code ec) {
    if (ec) {
        // Scanners and clients that do not trust the certificate end here; nothing to answer.
        log()->debug("TLS handshake with {} failed: {}", remote_address_, ec.message());
        boost::system::error_code ignored;
        stream_.socket().close(ignored);
        return;
    }
    do_read_header();
}

// Replaces the deadline set before and holds for the operations that follow until it is set again;
// one still pending when it passes ends with a timeout error. Fractions count: 2.5 gives 2500 ms.
void HttpSession::arm_deadline(double seconds) {
    stream_.tcp().expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds)));
}

void HttpSession::do_read_header() {
    // A parser reads one message only, so each request gets a new one. buffer_ is kept, because it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(state_->options().max_header_bytes));
    // The endpoint, and so the body limit, is known only once the header is in; a declared
    // length is checked against it then.
    parser_->body_limit(boost::none);
    route_ = nullptr;
    params_.clear();
    // This one deadline covers the header, the interim answer and the body, since none of those
    // steps sets it again. On a kept connection it also limits how long the client may stay idle
    // between requests.
    arm_deadline(state_->options().request_timeout_s);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                                self->on_header(ec);
                            });
}

void HttpSession::on_header(boost::system::error_code ec) {
    // The usual ends of a kept connection: the peer has closed it or stayed silent too long. There
    // is no request to answer, so it closes without a line in the log.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == net::error::operation_aborted) {
        return close();
    }
    if (ec == http::error::header_limit) return refuse(431, "header too large");
    if (ec == http::error::body_limit) return refuse(413, "body too large");
    if (ec) {
        log()->debug("Unreadable request from {}: {}", remote_address_, ec.message());
        return refuse(400, "malformed request");
    }
    const auto& request = parser_->get();
    method_ = std::string(request.method_string());
    const auto target = split_target(std::string_view(request.target()));
    // Set before the check, so that refuse() can log the path it turns away.
    path_ = target.path;
    if (path_.empty() || path_.front() != '/') return refuse(400, "malformed target");

    // The door is asked before the router, so a path it claims never reaches a route.
    if (auto* door = state_->websocket_door(); door && door->claims(path_)) {
        if (!beast::websocket::is_upgrade(request)) {
            // refuse() logs path_, so the door first replaces it with the form it allows in the
            // log.
            path_ = door->loggable(path_);
            return refuse(426, "WebSocket upgrade required");
        }
        // The stream keeps its strand; this session ends when this handler returns.
        stream_.tcp().expires_never();
        // Stream, request and slot all move out, so no further operation may start on this
        // session. The slot goes along because the connection is still open.
        door->take_over(UpgradeRequest{std::move(stream_), parser_->release(), path_,
                                       remote_address_, std::move(slot_)});
        return;
    }
    auto match = state_->router().match(method_, path_);
    if (!match.route) {
        if (match.bad_encoding) return refuse(400, "malformed target");
        // A path known under another method gives 405, an unknown one 404.
        return refuse(match.path_known ? 405 : 404,
                      match.path_known ? "method not allowed" : "not found");
    }
    route_ = match.route;
    params_ = std::move(match.params);
    // A declared length is refused before any of the body is read: with max_body at 1000, a
    // Content-Length of 1001 ends here. A chunked body declares none, so the limit set below stops
    // it during the read, and on_body() answers the 413.
    if (auto length = parser_->content_length(); length && *length > route_->max_body) {
        return refuse(413, "body too large");
    }
    parser_->body_limit(route_->max_body);

    // The go-ahead is sent only after the route and the size have passed, so a client that waits
    // for it does not send a body that would be refused. A request already complete needs none.
    if (parser_->is_done() || !expects_continue(request)) return do_read_body();
    // async_write() keeps only a reference to the message, so the callback holds the shared
    // pointer until the write is over.
    auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                      request.version());
    http::async_write(
        stream_, *interim,
        [self = shared_from_this(), interim](boost::system::error_code write_ec, std::size_t) {
            if (write_ec) return self->close();
            self->do_read_body();
        });
}

void HttpSession::do_read_body() {
    // A request without a body is complete after its header and goes straight on.
    if (parser_->is_done()) return dispatch_to_handler();
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                         self->on_body(ec);
                     });
}

void HttpSession::on_body(boost::system::error_code ec) {
    if (ec == http::error::body_limit) return refuse(413, "body too large");
    // The peer is gone or too slow, so nobody is waiting for an answer; other errors get a 400.
    if (ec == beast::error::timeout || ec == net::error::operation_aborted ||
        ec == http::error::end_of_stream || ec == net::error::eof) {
        log()->debug("Request body from {} did not arrive: {}", remote_address_, ec.message());
        return close();
    }
    if (ec) return refuse(400, "malformed body");
    dispatch_to_handler();
}

void HttpSession::dispatch_to_handler() {
    auto& request = parser_->get();
    auto query = parse_query(split_target(std::string_view(request.target())).query);
    if (!query) return refuse(400, "malformed query");

    ApiRequest api;
    api.method = method_;
    api.path = path_;
    api.path_params = params_;
    api.query = std::move(*query);
    for (const auto& field : request) {
        // Names are stored in lower case, so a handler finds "Content-Type" under "content-type".
        // If a field is repeated, its last value stays.
        api.headers[lower(std::string(field.name_string()))] = std::string(field.value());
    }
    // Moved out of the parser, not copied; nothing may read the request's body after this.
    api.body = std::move(request.body());
    api.remote_address = remote_address_;
    const bool keep_alive = request.keep_alive();

    // An address gets only a share of the engines: past it the request is turned away before
    // it can wait for one.
    std::shared_ptr<AddressTicket> ticket;
    if (route_->lane == Lane::Engine) {
        // Counted by the group the address belongs to, not by the single address. The ticket
        // travels with the job, so a request counts while it waits for a worker as well as while
        // it runs.
        ticket = AddressTicket::take(state_->engine_requests(), address_group(remote_address_));
        if (!ticket) {
            return send(ApiResponse::error(429, "too many engine requests from this address"),
                        keep_alive);
        }
    }
    // The connection waits without a deadline while its handler runs; the handler's own
    // work is bounded.
    stream_.tcp().expires_never();
    const bool queued =
        state_->lane(route_->lane)
            .try_post([self = shared_from_this(), route = route_, api = std::move(api), keep_alive,
                       ticket = std::move(ticket)]() mutable {
                auto response = run_handler(*route, api);
                // Given back once the handler is done, before the answer is written, so a client
                // that reads slowly does not hold its share of the engines.
                ticket.reset();
                net::post(self->stream_.get_executor(),
                          [self, response = std::move(response), keep_alive]() mutable {
                              self->send(std::move(response), keep_alive);
                          });
            });
    // A full lane is answered at once. The request has been read to its end, so the connection can
    // stay open for the next one.
    if (!queued) send(ApiResponse::error(503, "busy"), keep_alive);
}

void HttpSession::refuse(unsigned status, const std::string& reason) {
    log()->info("{} {} {} from {} ({})", method_.empty() ? "-" : method_,
                path_.empty() ? "-" : path_, status, remote_address_, reason);
    // send() logs whenever method_ is set; clearing it keeps a refusal to the single line above,
    // which has the reason. The connection always closes after a refusal, since unread parts of
    // the request could otherwise be taken for the next one.
    method_.clear();
    send(ApiResponse::error(status, reason), false);
}

void HttpSession::send(ApiResponse response, bool keep_alive) {
    if (!method_.empty()) {
        log()->info("{} {} {} from {}", method_, path_, response.status, remote_address_);
    }
    auto message = std::make_shared<http::response<http::string_body>>();
    message->result(response.status);
    message->version(11);
    message->set(http::field::server, "jorvo_server");
    message->set(http::field::content_type, response.content_type);
    message->body() = std::move(response.body);
    // Comes after version(), because whether a Connection header is needed depends on the version.
    // prepare_payload() comes after the body, whose size it puts into Content-Length.
    message->keep_alive(keep_alive);
    message->prepare_payload();
    // A new deadline for the write, as dispatch_to_handler() may have switched it off while the
    // handler ran.
    arm_deadline(state_->options().request_timeout_s);
    http::async_write(
        stream_, *message,
        [self = shared_from_this(), message](boost::system::error_code ec, std::size_t) {
            // With the length declared, need_eof() is true just when keep_alive was false, and
            // then on_write() closes.
            self->on_write(message->need_eof(), ec);
        });
}

void HttpSession::on_write(bool close_after, boost::system::error_code ec) {
    if (ec) {
        log()->debug("Answer to {} not delivered: {}", remote_address_, ec.message());
        return close();
    }
    if (close_after) return close();
    // Cleared so that a refusal of the next request, before its own line is read, does not log
    // this one's method and path.
    method_.clear();
    path_.clear();
    do_read_header();
}

void HttpSession::close() {
    if (auto* tls = stream_.tls()) {
        // The TLS session is closed in its own way; a peer that does not answer the closing
        // message is cut off at the deadline.
        stream_.tcp().expires_after(std::chrono::seconds(5));
        tls->async_shutdown([self = shared_from_this()](boost::system::error_code) {
            boost::system::error_code ignored;
            self->stream_.socket().close(ignored);
        });
        return;
    }
    boost::system::error_code ignored;
    stream_.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
    // Closing with unread input would reset the connection and could destroy the answer
    // before the peer reads it, so what the peer still sends is read and dropped for a while.
    discard_ = std::make_shared<std::array<char, 4096>>();
    // Set once for the whole drain and not renewed with each read, so a peer that keeps sending is
    // cut off after 5 s in total.
    stream_.tcp().expires_after(std::chrono::seconds(5));
    drain_then_close();
}

void HttpSession::drain_then_close() {
    stream_.async_read_some(net::buffer(*discard_),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                                // Goes on while bytes arrive. The peer's close, an error or the
                                // deadline ends it, and with the last callback the session itself
                                // goes.
                                if (!ec) return self->drain_then_close();
                                boost::system::error_code ignored;
                                self->stream_.socket().close(ignored);
                            });
}

}  // namespace jorvo::server
