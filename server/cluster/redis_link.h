#pragma once
// The game server's link to a shared Redis: one connection for commands from any thread, and a
// second one for SUBSCRIBE served by a thread of the link's own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cluster/redis_endpoint.h"
#include "cluster/redis_publisher.h"
#include "cluster/redis_tls_tunnel.h"

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace jorvo::server::cluster {

struct RedisReply {
    enum class Kind { Nil, Integer, Text, Array, Error, Status };
    Kind kind = Kind::Nil;
    long long integer = 0;
    std::string text;                  // Text, Status, Error
    std::vector<RedisReply> elements;  // Array
};

class RedisLink {
  public:
    // "redis://HOST:PORT" or "redis://HOST:PORT/DB" (DB a number), optionally with
    // "USER:PASSWORD@" or ":PASSWORD@" before HOST. Connects the command connection at once;
    // nullptr and `error` when the URL is malformed or the server does not answer.
    static std::unique_ptr<RedisLink> connect(const std::string& url, std::string& error);
    ~RedisLink();  // stops the subscriber thread, closes both connections

    RedisLink(const RedisLink&) = delete;
    RedisLink& operator=(const RedisLink&) = delete;

    // One command, any thread (serialised on the command connection). A connection found broken
    // before the command is sent is opened again once; a command whose connection breaks after
    // it was sent is not sent again (it may have run) and gives nullopt, as does a Redis that
    // cannot be reached.
    std::optional<RedisReply> command(const std::vector<std::string>& args);
    // PUBLISH; false when Redis cannot be reached or refuses it.
    bool publish(const std::string& channel, const std::string& payload);
    // PUBLISH of each (channel, payload) in order, written together and their answers read
    // after: one round trip for the lot. How many Redis took; the rest are lost (a lost
    // connection is not written to again, as for command()).
    std::size_t publish_all(const std::vector<std::pair<std::string, std::string>>& messages);
    // A publisher writing from the calling thread on a connection of its own to the same Redis
    // (see RedisPublisher); what it finds counts for reachable() too. The link outlives it.
    std::unique_ptr<RedisPublisher> make_publisher();
    // How the last command went: true once Redis answered it, false once it could not be
    // reached. Any thread.
    bool reachable() const { return reachable_.load(); }

    // Subscribes (SUBSCRIBE, not patterns) on a second connection served by a thread of the
    // link's own; call once, before or after other calls. Every message is handed to
    // `on_message` on that thread, in the order Redis sent them. When the connection breaks, the
    // thread reconnects (backing off up to 1 s) and subscribes again, then calls
    // `on_resubscribed` (messages may have been lost meanwhile; the caller resynchronises).
    // Returns once the first SUBSCRIBE is confirmed (false + error when it is not within 5 s;
    // the thread is then stopped).
    using MessageHandler =
        std::function<void(const std::string& channel, const std::string& payload)>;
    // Before subscribe(): once a subscription is confirmed, its messages are read on the I/O
    // threads of `io` (one read at a time, so still in order) and `on_message` is called there,
    // with no hand-over from the link's thread; that thread still connects, subscribes and
    // comes back after a loss. `io` outlives the link.
    void deliver_on(boost::asio::io_context& io) { io_ = &io; }
    bool subscribe(std::vector<std::string> channels, MessageHandler on_message,
                   std::function<void()> on_resubscribed, std::string& error);

  private:
    RedisLink(RedisEndpoint endpoint, std::unique_ptr<RedisTlsTunnel> tunnel);

    // Opens the command connection when there is none or the one there was found closed.
    bool ready_command_connection(std::string& error);
    void report_unreachable(const std::string& what);

    void run_subscriber();
    // One subscriber connection from its connect to its loss (or the link's end); true when the
    // subscription was confirmed on it.
    bool serve_subscription(bool first);
    // Reads the confirmed subscription on `context` on the I/O threads until it is lost or the
    // link stops; true when it stops, false (and the reason in `why`) when it was lost.
    bool read_on_io(redisContext& context, std::string& why);
    void stop_subscriber();
    bool stopping() const { return stopping_.load(); }

    // The local end of the TLS link to Redis ("rediss://"), which outlives the connections.
    std::unique_ptr<RedisTlsTunnel> tunnel_;
    const RedisEndpoint endpoint_;

    std::atomic<bool> reachable_{true};
    std::mutex command_mutex_;
    RedisContextPtr command_context_;
    std::chrono::steady_clock::time_point last_unreachable_log_{};
    int unreachable_unlogged_ = 0;

    std::vector<std::string> channels_;
    MessageHandler on_message_;
    std::function<void()> on_resubscribed_;
    std::thread subscriber_;
    boost::asio::io_context* io_ = nullptr;
    struct IoReading;
    std::shared_ptr<IoReading> io_reading_;  // under state_mutex_
    std::atomic<bool> stopping_{false};
    int wake_fd_ = -1;  // an eventfd that interrupts the subscriber's wait
    std::mutex state_mutex_;
    std::condition_variable state_changed_;
    bool confirmed_ = false;
    std::string subscriber_error_;
};

}  // namespace jorvo::server::cluster
