/*
 * Carries one WebSocket connection from the handshake through login to its close. After the
 * handshake the path's credentials are checked on the worker pool; only a good login creates the
 * router, tells the hub and starts reading. Frames to the client pass through a queue with one
 * write at a time, and a close waits for that queue to empty. Peer calls that change state are
 * moved onto the stream's executor first. Pending operations hold a shared pointer to the session,
 * which keeps it alive between callbacks.
 */
#include "realtime/ws_session.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <optional>

#include "accounts/crypto.h"
#include "http/upgrade_request.h"
#include "logs/server_log.h"
#include "realtime/connection_router.h"
#include "realtime/flood_guard.h"
#include "realtime/ws_address.h"

namespace jorvo::server::realtime {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace cloud = jorvo::net::cloud;

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

class WsSession : public Peer, public std::enable_shared_from_this<WsSession> {
  public:
    WsSession(UpgradeRequest&& request, std::shared_ptr<Hub> hub, WsLimits limits)
        : ws_(std::move(request.stream)),
          request_(std::move(request.request)),
          path_(std::move(request.path)),
          address_(std::move(request.remote_address)),
          slot_(std::move(request.slot)),
          hub_(std::move(hub)),
          limits_(limits),
          flood_(limits.messages_per_second, limits.message_burst),
          token_expiry_(ws_.get_executor()) {}

    void start() {
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(30);
        timeouts.idle_timeout = std::chrono::seconds(limits_.idle_timeout_s);
        timeouts.keep_alive_pings = true;
        ws_.set_option(timeouts);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set(http::field::server, "jorvo_server");
        }));
        // A larger message ends the read with an error instead of filling the memory.
        ws_.read_message_max(limits_.max_frame_bytes);
        // The handshake reads the request while it runs, so the request stays a member until
        // on_accept clears it.
        ws_.async_accept(
            request_, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
    }

    // ---- Peer ----
    void send_text(std::shared_ptr<const std::string> frame) override {
        // At once when the connection is free: enqueue() calls back into nobody.
        net::dispatch(ws_.get_executor(), [self = shared_from_this(), frame = std::move(frame)] {
            self->enqueue(frame);
        });
    }

    void close() override {
        // Posted, not dispatched, so that closing never begins inside the caller's own call.
        net::post(ws_.get_executor(), [self = shared_from_this()] { self->begin_close(); });
    }

    const std::string& address() const override { return address_; }

    void route_game(std::shared_ptr<GameInbox> game) override {
        net::post(ws_.get_executor(), [self = shared_from_this(), game = std::move(game)] {
            // There is no router before login, and a game routed then is dropped.
            if (self->router_) self->router_->set_game(game);
        });
    }

  private:
    void on_accept(beast::error_code ec) {
        // The handshake is over and nothing reads the request any more, so its memory is released
        // for the rest of the connection.
        request_ = {};
        if (ec) {
            log()->debug("WebSocket handshake with {} failed: {}", address_, ec.message());
            return;
        }
        auto credentials = parse_ws_path(path_);
        if (!credentials) {
            log()->info("WebSocket login from {} refused: unusable address", address_);
            return refuse_login("bad_address");
        }
        // Set before the check starts, so the log lines about a refused or failed login can name
        // the handle.
        handle_ = credentials->handle;
        // The token check reads the database: off the I/O threads, back on this strand.
        auto check = [self = shared_from_this(), credentials = std::move(*credentials)] {
            // Runs on a worker thread and leaves the session's state alone; the outcome is posted
            // back and applied in on_authenticated().
            auto auth =
                self->hub_->services().accounts.authenticate(credentials.handle, credentials.token);
            // From here on only this digest goes to the hub as part of the identity, not the token
            // itself.
            auto digest = sha256_hex(credentials.token);
            net::post(self->ws_.get_executor(),
                      [self, auth = std::move(auth), digest = std::move(digest)]() mutable {
                          self->on_authenticated(std::move(auth), std::move(digest));
                      });
        };
        auto& services = hub_->services();
        // Without a bounded variant the check is queued unconditionally.
        if (!services.try_run_blocking) return services.run_blocking(std::move(check));
        if (!services.try_run_blocking(std::move(check))) {
            // Too much waits already; the client connects again after its delay.
            log()->warn("WebSocket login of {} from {} turned away: the server is busy", handle_,
                        address_);
            // No reader has started yet, so the completed close ends the session itself.
            close_with(websocket::close_code::try_again_later);
        }
    }

    void on_authenticated(Authentication auth, std::string digest) {
        if (auth.failed) {
            // The server's own trouble: dropping the connection lets the client try again.
            log()->error("WebSocket login of {} could not be checked; dropping the connection",
                         handle_);
            return abort();
        }
        if (!auth.user) {
            log()->info("WebSocket login of {} from {} refused: bad token", handle_, address_);
            return refuse_login("bad_token");
        }
        // From here finish() reports the end to the hub, and closing relies on the reader to get
        // there.
        authenticated_ = true;
        end_when_token_expires(auth.token_expires_at);
        // Has to exist before the first read, because on_read() hands messages to it without
        // checking. The bare hub pointer holds because the session owns both the router and a
        // share of the hub, and destroys the router first.
        router_.emplace(
            [hub = hub_.get()](const std::shared_ptr<Peer>& self, nlohmann::json message) {
                hub->connection_message(self, std::move(message));
            },
            handle_,
            [executor = ws_.get_executor()](std::function<void()> work) {
                net::post(executor, std::move(work));
            });
        // The hub learns of the connection before reading starts, so no message can reach it from
        // a peer it has not been told about.
        hub_->connection_authenticated(shared_from_this(),
                                       LoginIdentity{std::move(*auth.user), std::move(digest)});
        do_read();
    }

    void refuse_login(const std::string& reason) {
        // The reason is queued before closing starts, since enqueue() drops whatever comes after;
        // the close then waits until it is written.
        enqueue(std::make_shared<const std::string>(
            cloud::serialize({{"type", "login_failed"}, {"reason", reason}})));
        begin_close();
    }

    // One read is under way at a time: on_read() starts the next one, except after an error, which
    // ends the session.
    void do_read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->on_read(ec);
        });
    }

    void on_read(beast::error_code ec) {
        if (ec) {
            if (ec == websocket::error::message_too_big) {
                log()->warn("Closing {} ({}): frame larger than {} bytes", handle_, address_,
                            limits_.max_frame_bytes);
            } else if (ec != websocket::error::closed && ec != net::error::operation_aborted) {
                log()->debug("Connection of {} ({}) ended: {}", handle_, address_, ec.message());
            }
            return finish();
        }
        // Messages that arrive during a close are thrown away, but reading goes on, because only a
        // failing read brings a logged-in session to finish().
        if (closing_) {
            buffer_.consume(buffer_.size());
            return do_read();
        }
        // Checked before parsing, so a flood costs no JSON work.
        if (!flood_.allow(FloodGuard::Clock::now())) {
            log()->warn("Closing {} ({}): too many messages", handle_, address_);
            buffer_.consume(buffer_.size());
            close_with(websocket::close_code::policy_error);
            return do_read();
        }
        if (!ws_.got_text()) {
            bad_frame("binary frame");
        } else {
            auto message = cloud::parse(beast::buffers_to_string(buffer_.data()));
            if (!message) {
                bad_frame("not a JSON object");
            } else if (cloud::message_type(*message).empty()) {
                bad_frame("message without a type");
            } else {
                // Only a JSON object with a type in a text frame gets this far.
                router_->deliver(shared_from_this(), std::move(*message));
            }
        }
        // The buffer would otherwise keep this message and put the next one behind it.
        buffer_.consume(buffer_.size());
        do_read();
    }

    void bad_frame(const char* what) {
        log()->warn("Refused from {} ({}): {}", handle_, address_, what);
        // The count covers the whole connection and good messages do not reset it. With a limit of
        // 3, the third unreadable frame closes.
        if (++bad_frames_ >= limits_.bad_frames_before_closing) {
            log()->warn("Closing {} ({}): too many unreadable messages", handle_, address_);
            close_with(websocket::close_code::policy_error);
        }
    }

    void enqueue(std::shared_ptr<const std::string> frame) {
        // Once a close has begun, only frames queued before it still go out.
        if (closing_ || finished_) return;
        queued_bytes_ += frame->size();
        queue_.push_back(std::move(frame));
        // The frame being written counts too, as it leaves the queue only when done. With a limit
        // of 1000 bytes and 900 waiting, a frame of 200 makes 1100 and the connection is dropped.
        if (queued_bytes_ > limits_.max_queued_bytes) {
            log()->warn("Dropping {} ({}): it does not read what it is sent", handle_, address_);
            return abort();
        }
        // While a write is under way, on_write() picks the new frame up; the stream allows only
        // one write at a time.
        if (!writing_) do_write();
    }

    void do_write() {
        writing_ = true;
        ws_.text(true);
        // The frame stays at the front of the queue until on_write(), which keeps its bytes alive
        // during the write.
        ws_.async_write(
            net::buffer(*queue_.front()),
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
    }

    void on_write(beast::error_code ec) {
        writing_ = false;
        // What is still queued cannot arrive any more, so it is discarded with the connection.
        if (ec) {
            log()->debug("Write to {} ({}) failed: {}", handle_, address_, ec.message());
            queue_.clear();
            queued_bytes_ = 0;
            return abort();
        }
        queued_bytes_ -= queue_.front()->size();
        queue_.pop_front();
        // Waiting frames go before a pending close, so the client still gets what was sent ahead
        // of it.
        if (!queue_.empty()) return do_write();
        if (close_pending_) do_close();
    }

    void begin_close() { close_with(websocket::close_code::normal); }

    void close_with(websocket::close_code code) {
        // The first close decides the code; later calls change nothing.
        if (closing_ || finished_) return;
        closing_ = true;
        close_code_ = code;
        close_pending_ = true;
        // During a write the close is left to on_write(), which starts it once the queue is empty.
        if (!writing_) do_close();
    }

    void do_close() {
        close_pending_ = false;
        ws_.async_close(close_code_, [self = shared_from_this()](beast::error_code ec) {
            if (ec)
                log()->debug("WebSocket close with {} failed: {}", self->address_, ec.message());
            // A reader that is waiting learns of the close; one that never started ends here.
            if (!self->authenticated_) self->finish();
        });
    }

    // Ends the connection without a closing handshake, for a client that no longer reads or a
    // login that could not be checked. A waiting read then fails and leads to finish(); before
    // login there is none, so finish() is called directly.
    void abort() {
        closing_ = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(net::ip::tcp::socket::shutdown_both,
                                                       ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
        if (!authenticated_) finish();
    }

    // A connection lasts no longer than the login that opened it; the client's reconnection
    // then fails on its token and it has to log in again.
    void end_when_token_expires(std::int64_t expires_at) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // A token valid for 60 more seconds sets a timer of 60; one already past its time gives 0
        // and closes at once, not a negative wait.
        token_expiry_.expires_after(
            std::chrono::seconds(std::max<std::int64_t>(0, expires_at - now)));
        token_expiry_.async_wait([self = shared_from_this()](beast::error_code ec) {
            // An error means that finish() cancelled the timer.
            if (ec || self->closing_) return;
            log()->info("Closing the connection of {} ({}): its login has expired", self->handle_,
                        self->address_);
            self->begin_close();
        });
    }

    void finish() {
        // Several paths can lead here, and the hub must hear of the end only once.
        if (finished_) return;
        finished_ = true;
        closing_ = true;
        queue_.clear();
        queued_bytes_ = 0;
        // The waiting timer holds a shared pointer to the session and would keep it in memory
        // until the token expires.
        token_expiry_.cancel();
        // A connection that never logged in was never announced to the hub, so its end is not
        // reported either.
        if (authenticated_) hub_->connection_closed(shared_from_this());
    }

    websocket::stream<jorvo::net::TransportStream> ws_;
    http::request<http::string_body> request_;
    std::string path_;
    std::string address_;
    // No method uses it; it is held so that it is given back when the session is destroyed.
    ConnectionSlot slot_;
    std::shared_ptr<Hub> hub_;
    WsLimits limits_;
    FloodGuard flood_;
    std::optional<ConnectionRouter> router_;  // once logged in
    net::steady_timer token_expiry_;
    beast::flat_buffer buffer_;
    // Stands in the log lines until the path has given a handle.
    std::string handle_ = "-";
    std::deque<std::shared_ptr<const std::string>> queue_;
    std::size_t queued_bytes_ = 0;
    bool writing_ = false;
    bool closing_ = false;
    bool close_pending_ = false;
    bool finished_ = false;
    bool authenticated_ = false;
    int bad_frames_ = 0;
    websocket::close_code close_code_ = websocket::close_code::normal;
};

}  // namespace

void start_ws_session(UpgradeRequest&& request, std::shared_ptr<Hub> hub, WsLimits limits) {
    // The session needs a shared owner before start(), which takes a shared pointer to itself;
    // after that the pending operations keep it alive.
    auto session = std::make_shared<WsSession>(std::move(request), std::move(hub), limits);
    session->start();
}

}  // namespace jorvo::server::realtime
