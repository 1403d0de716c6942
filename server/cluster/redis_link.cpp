/*
 * Keeps a command connection to one Redis, opened again when needed and used by one thread at a
 * time, and a subscriber connection with a thread of its own. That thread connects, subscribes,
 * handles messages and starts over with growing pauses when the subscription fails or is lost. If
 * an io_context is set, the reading moves there once the subscription is confirmed, while the
 * thread waits for a loss or the stop. The state mutex carries the confirmation, the stop and the
 * last error between the caller and that thread.
 */
#include "cluster/redis_link.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "logs/server_log.h"

namespace jorvo::server::cluster {

namespace {

using namespace std::chrono_literals;

// Bounds the connect and each read or write of a command. The command mutex is held meanwhile, so
// other callers wait along.
constexpr auto command_timeout = 5s;
// Well under the confirmation limit, so that subscribe can sit through several failed attempts.
constexpr auto subscriber_connect_timeout = 1s;
// Used twice: for the whole wait in subscribe, and afresh for the confirmations on each
// connection.
constexpr auto confirmation_limit = 5s;
constexpr auto longest_back_off = 1000ms;
constexpr auto unreachable_log_interval = 10s;
constexpr std::size_t logged_payload_bytes = 64;

auto& log() {
    static auto channel = server_channel("server.cluster");
    return channel;
}

// hiredis hands replies out as void*, hence the pointer type below.
struct ReplyFree {
    void operator()(void* reply) const {
        if (reply) freeReplyObject(reply);
    }
};
using ReplyPtr = std::unique_ptr<void, ReplyFree>;

// Copies the reply, nested arrays included, so that the result outlives hiredis's own. Types
// without a case, nil among them, become Nil.
RedisReply convert(const redisReply& raw) {
    RedisReply out;
    switch (raw.type) {
        case REDIS_REPLY_STRING:
            out.kind = RedisReply::Kind::Text;
            out.text.assign(raw.str, raw.len);
            break;
        case REDIS_REPLY_STATUS:
            out.kind = RedisReply::Kind::Status;
            out.text.assign(raw.str, raw.len);
            break;
        case REDIS_REPLY_ERROR:
            out.kind = RedisReply::Kind::Error;
            out.text.assign(raw.str, raw.len);
            break;
        case REDIS_REPLY_INTEGER:
            out.kind = RedisReply::Kind::Integer;
            out.integer = raw.integer;
            break;
        case REDIS_REPLY_ARRAY:
            out.kind = RedisReply::Kind::Array;
            out.elements.reserve(raw.elements);
            for (std::size_t i = 0; i < raw.elements; ++i) {
                out.elements.push_back(convert(*raw.element[i]));
            }
            break;
        default:
            out.kind = RedisReply::Kind::Nil;
            break;
    }
    return out;
}

// Payloads are arbitrary bytes and may be large: a log line shows their start, escaped.
std::string clipped(const std::string& payload) {
    std::string out;
    const auto shown = std::min(payload.size(), logged_payload_bytes);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(payload[i]);
        // A line break shows as \x0a and a backslash as \x5c, so that an escape in the log cannot
        // be confused with the payload's own text.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            static constexpr char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xf];
        }
    }
    if (payload.size() > shown) out += "... (" + std::to_string(payload.size()) + " bytes)";
    return out;
}

// A command connection waits idle between commands with nothing to read; anything there (the
// end of the stream, a reset, stray bytes) means the peer is gone or out of step.
bool found_closed(int fd) {
    char byte = 0;
    // Peeks without waiting: 0 is the end of the stream, 1 a byte nobody asked for. Of the errors,
    // those meaning "nothing yet" and an interruption leave the connection in use.
    const auto n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n >= 0) return true;
    return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

// Empty for other types, so that an odd element matches no message kind.
std::string text_of(const redisReply& element) {
    if (element.type != REDIS_REPLY_STRING && element.type != REDIS_REPLY_STATUS) return {};
    return std::string(element.str, element.len);
}

}  // namespace

// A confirmed subscription read on the I/O threads. Shared by the link's thread, which waits
// until it is lost or the link stops, and the read handlers, which may still run after that and
// then find it closed.
struct RedisLink::IoReading {
    IoReading(boost::asio::io_context& io, redisContext& redis, MessageHandler handler)
        : descriptor(io), context(&redis), on_message(std::move(handler)) {}

    // Guards the descriptor, the flags and the use of `context`; the message handler runs without
    // it.
    std::mutex mutex;
    std::condition_variable changed;
    // The subscriber's socket, owned by the hiredis connection: released, never closed, here.
    boost::asio::posix::stream_descriptor descriptor;
    redisContext* context;  // valid until closed
    const MessageHandler on_message;
    // `closed` ends the reading for good. `lost` is set by a failed read and `stop` by
    // stop_subscriber; either one wakes the link's thread.
    bool closed = false;
    bool lost = false;
    bool stop = false;
    std::string why;

    // Under the mutex, and without effect when repeated. The cancelled wait still runs its
    // handler, which finds `closed` set and leaves before it touches `context`.
    void close() {
        if (closed) return;
        closed = true;
        boost::system::error_code ignored;
        descriptor.cancel(ignored);
        // Gives the descriptor back to hiredis, which closes it when the context is freed.
        descriptor.release();
    }
    // Under the mutex, so the woken thread goes on only after the caller has let go and finds
    // `why` filled in.
    void lose(std::string reason) {
        lost = true;
        why = std::move(reason);
        close();
        changed.notify_all();
    }
    // Under the mutex.
    static void arm(const std::shared_ptr<IoReading>& self) {
        // The handler holds a shared pointer, so the reading lives until its last handler has run.
        self->descriptor.async_wait(
            boost::asio::posix::stream_descriptor::wait_read,
            [self](const boost::system::error_code& error) { readable(self, error); });
    }
    // The next wait is armed only after the messages are handled, so handlers do not overlap and
    // messages keep the order in which Redis sent them.
    static void readable(const std::shared_ptr<IoReading>& self,
                         const boost::system::error_code& error) {
        std::vector<std::pair<std::string, std::string>> messages;
        {
            std::lock_guard lock(self->mutex);
            if (self->closed) return;
            if (error) return self->lose(error.message());
            // Messages taken out before a loss in the same round are still handled below; the wait
            // is then not armed again.
            self->take(messages);
        }
        // Without the lock: the handler may go as far as ending the link.
        for (const auto& [channel, payload] : messages) {
            try {
                self->on_message(channel, payload);
            } catch (const std::exception& e) {
                log()->error("a Redis message on {} failed: {} (message: {})", channel, e.what(),
                             clipped(payload));
            }
        }
        // The mutex was free during the handlers, so the link may have closed the reading since.
        std::lock_guard lock(self->mutex);
        if (!self->closed) arm(self);
    }
    // Reads what the socket holds and takes the messages out of it; under the mutex.
    void take(std::vector<std::pair<std::string, std::string>>& messages) {
        char buffer[64 * 1024];
        for (;;) {
            // MSG_DONTWAIT keeps an I/O thread from being held up when the socket turns out to be
            // empty.
            const auto got = ::recv(context->fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0) return lose("Redis closed the connection");
            if (got < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                if (errno == EINTR) continue;
                return lose(std::strerror(errno));
            }
            if (redisReaderFeed(context->reader, buffer, static_cast<std::size_t>(got)) !=
                REDIS_OK) {
                return lose("a reply from Redis does not read");
            }
            // A buffer not filled means that the socket was drained; bytes that come later set off
            // the next wait.
            if (static_cast<std::size_t>(got) < sizeof buffer) break;
        }
        for (;;) {
            void* raw = nullptr;
            if (redisReaderGetReply(context->reader, &raw) != REDIS_OK) {
                return lose("a reply from Redis does not read");
            }
            // No complete reply is left. The start of one stays in the reader until more bytes are
            // fed.
            if (!raw) return;
            const ReplyPtr owned(raw);
            const auto& reply = *static_cast<const redisReply*>(raw);
            if (reply.type == REDIS_REPLY_ERROR) {
                return lose("Redis refused the subscription: " + std::string(reply.str, reply.len));
            }
            // A message is an array of three: "message", the channel and the payload. Other
            // arrays, such as a subscription's confirmation, are passed over.
            if (reply.type != REDIS_REPLY_ARRAY || reply.elements < 3) continue;
            if (text_of(*reply.element[0]) != "message") continue;
            messages.emplace_back(text_of(*reply.element[1]), text_of(*reply.element[2]));
        }
    }
};

RedisLink::RedisLink(RedisEndpoint endpoint, std::unique_ptr<RedisTlsTunnel> tunnel)
    : tunnel_(std::move(tunnel)), endpoint_(std::move(endpoint)) {}

std::unique_ptr<RedisLink> RedisLink::connect(const std::string& url, std::string& error) {
    auto endpoint = parse_redis_url(url, error);
    if (!endpoint) return nullptr;
    std::unique_ptr<RedisTlsTunnel> tunnel;
    // With TLS, hiredis connects to the tunnel's local socket instead, and the endpoint keeps host
    // and port for the messages.
    if (endpoint->tls) {
        tunnel = RedisTlsTunnel::open(endpoint->host, endpoint->port, endpoint->ca_file, error);
        if (!tunnel) return nullptr;
        endpoint->unix_socket = tunnel->socket_path();
    }
    std::unique_ptr<RedisLink> link(new RedisLink(std::move(*endpoint), std::move(tunnel)));
    {
        std::lock_guard lock(link->command_mutex_);
        // Connecting here makes a wrong address or password fail at once, not at the first
        // command.
        link->command_context_ = open_redis(link->endpoint_, command_timeout, true, error);
        if (!link->command_context_) return nullptr;
    }
    log()->info("connected to Redis at {}", link->endpoint_.shown());
    return link;
}

// Joins the subscriber's thread before the members it uses are destroyed.
RedisLink::~RedisLink() {
    stop_subscriber();
}

// Under the command mutex. A command lost midway is not sent again, so a close noticed here,
// before sending, saves the command that would have met it.
bool RedisLink::ready_command_connection(std::string& error) {
    if (command_context_ && found_closed(command_context_->fd)) {
        log()->info("the connection to Redis at {} was closed; opening it again",
                    endpoint_.shown());
        command_context_.reset();
    }
    if (command_context_) return true;
    command_context_ = open_redis(endpoint_, command_timeout, true, error);
    if (!command_context_) return false;
    // A time that is set means an outage was reported: the log then tells of its end, and clearing
    // it lets the next failure be logged at once.
    if (unreachable_unlogged_ > 0 || last_unreachable_log_ != decltype(last_unreachable_log_){}) {
        log()->info("Redis at {} answers again", endpoint_.shown());
        last_unreachable_log_ = {};
        unreachable_unlogged_ = 0;
    }
    return true;
}

// Under the command mutex. With failures at 0, 3, 7 and 12 s, the first is logged, the next two
// are counted, and the last is logged with "2 more failures".
void RedisLink::report_unreachable(const std::string& what) {
    reachable_ = false;
    const auto now = std::chrono::steady_clock::now();
    const bool logged_lately = last_unreachable_log_ != decltype(last_unreachable_log_){} &&
                               now - last_unreachable_log_ < unreachable_log_interval;
    if (logged_lately) {
        ++unreachable_unlogged_;
        return;
    }
    if (unreachable_unlogged_ > 0) {
        log()->warn("{} ({} more failures since the last report)", what, unreachable_unlogged_);
    } else {
        log()->warn("{}", what);
    }
    last_unreachable_log_ = now;
    unreachable_unlogged_ = 0;
}

// nullopt means that no answer arrived; a refusal by Redis comes back as a reply of kind Error.
// Arguments go out with their lengths, so they may hold arbitrary bytes.
std::optional<RedisReply> RedisLink::command(const std::vector<std::string>& args) {
    if (args.empty()) {
        RedisReply empty;
        empty.kind = RedisReply::Kind::Error;
        empty.text = "ERR empty command";
        return empty;
    }
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    argv.reserve(args.size());
    lengths.reserve(args.size());
    for (const auto& arg : args) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
    }

    std::lock_guard lock(command_mutex_);
    std::string error;
    if (!ready_command_connection(error)) {
        report_unreachable(error);
        return std::nullopt;
    }
    const QuietBrokenPipe quiet;
    ReplyPtr reply(redisCommandArgv(command_context_.get(), static_cast<int>(argv.size()),
                                    argv.data(), lengths.data()));
    if (!reply) {
        // Not sent again: it may have run before the connection broke.
        report_unreachable("Redis at " + endpoint_.shown() + " was lost during " + args.front() +
                           ": " + command_context_->errstr);
        // A hiredis context cannot be used again after an error; dropping it makes the next
        // command connect anew.
        command_context_.reset();
        return std::nullopt;
    }
    reachable_ = true;
    return convert(*static_cast<const redisReply*>(reply.get()));
}

// True once Redis took the message, even when nobody listens: the integer is the number of
// receivers and may be 0.
bool RedisLink::publish(const std::string& channel, const std::string& payload) {
    const auto reply = command({"PUBLISH", channel, payload});
    if (!reply) return false;
    if (reply->kind == RedisReply::Kind::Integer) return true;
    log()->warn("Redis refused a message on {}: {}", channel, reply->text);
    return false;
}

// Queues the whole batch before reading any answer, which spares a round trip per message. The
// result counts the messages Redis accepted; after a break midway, later ones may have gone out
// uncounted.
std::size_t RedisLink::publish_all(
    const std::vector<std::pair<std::string, std::string>>& messages) {
    if (messages.empty()) return 0;
    std::lock_guard lock(command_mutex_);
    std::string error;
    if (!ready_command_connection(error)) {
        report_unreachable(error);
        return 0;
    }
    const QuietBrokenPipe quiet;
    auto* context = command_context_.get();
    static constexpr char kPublish[] = "PUBLISH";
    std::size_t appended = 0;
    for (const auto& [channel, payload] : messages) {
        const char* argv[] = {kPublish, channel.data(), payload.data()};
        const std::size_t lengths[] = {sizeof(kPublish) - 1, channel.size(), payload.size()};
        if (redisAppendCommandArgv(context, 3, argv, lengths) != REDIS_OK) break;
        ++appended;
    }
    std::size_t taken = 0;
    for (std::size_t i = 0; i < appended; ++i) {
        void* raw = nullptr;
        // The first call writes out everything appended; the answers then come in the order of the
        // commands.
        if (redisGetReply(context, &raw) != REDIS_OK || !raw) {
            report_unreachable("Redis at " + endpoint_.shown() +
                               " was lost while publishing: " + context->errstr);
            command_context_.reset();
            return taken;
        }
        ReplyPtr reply(raw);
        if (static_cast<const redisReply*>(raw)->type == REDIS_REPLY_INTEGER) ++taken;
    }
    if (appended > 0) reachable_ = true;
    return taken;
}

std::unique_ptr<RedisPublisher> RedisLink::make_publisher() {
    return std::make_unique<RedisPublisher>(endpoint_, reachable_);
}

// Starts the thread and waits for the first confirmation. On a timeout the thread is stopped and
// joined, so the link can be asked to subscribe again.
bool RedisLink::subscribe(std::vector<std::string> channels, MessageHandler on_message,
                          std::function<void()> on_resubscribed, std::string& error) {
    if (subscriber_.joinable()) {
        error = "this Redis link has subscribed already";
        return false;
    }
    if (channels.empty()) {
        error = "a subscription needs at least one channel";
        return false;
    }
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) {
        error = "cannot make the subscriber's wake-up descriptor";
        return false;
    }
    // Set before the thread starts, which then reads them without a lock.
    channels_ = std::move(channels);
    on_message_ = std::move(on_message);
    on_resubscribed_ = std::move(on_resubscribed);
    {
        std::lock_guard lock(state_mutex_);
        stopping_ = false;
        confirmed_ = false;
        subscriber_error_.clear();
    }
    subscriber_ = std::thread([this] { run_subscriber(); });

    std::unique_lock lock(state_mutex_);
    if (state_changed_.wait_for(lock, confirmation_limit, [this] { return confirmed_; })) {
        return true;
    }
    error = "Redis at " + endpoint_.shown() + " did not confirm the subscription within 5 s";
    if (!subscriber_error_.empty()) error += ": " + subscriber_error_;
    // stop_subscriber takes this mutex itself and joins a thread that may be waiting for it.
    lock.unlock();
    stop_subscriber();
    return false;
}

// Each place the thread may wait in has its own wake-up: the condition variable for the pause
// between attempts, the descriptor for poll, and the reading's flag for read_on_io.
void RedisLink::stop_subscriber() {
    {
        std::lock_guard lock(state_mutex_);
        stopping_ = true;
        if (io_reading_) {
            std::lock_guard reading(io_reading_->mutex);
            io_reading_->stop = true;
            io_reading_->changed.notify_all();
        }
    }
    state_changed_.notify_all();
    if (wake_fd_ >= 0) {
        const std::uint64_t one = 1;
        // Nobody reads the counter, so the descriptor stays readable and a stop that comes before
        // the poll is not missed.
        [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
    }
    if (subscriber_.joinable()) subscriber_.join();
    // After the join, since the thread polls this descriptor until it ends.
    if (wake_fd_ >= 0) {
        ::close(wake_fd_);
        wake_fd_ = -1;
    }
}

// `first` stays true until a subscription has been confirmed once; later confirmations count as
// renewals. A confirmed subscription also resets the failures, so its loss starts again with the
// shortest pause.
void RedisLink::run_subscriber() {
    bool first = true;
    int failures = 0;
    while (!stopping()) {
        if (serve_subscription(first)) {
            first = false;
            failures = 0;
        }
        if (stopping()) break;
        ++failures;
        // The first failure of a run, then about every ten seconds while Redis stays away.
        if (failures == 1 || failures % 10 == 0) {
            std::lock_guard lock(state_mutex_);
            log()->warn("cannot subscribe to Redis at {} (attempt {}): {}", endpoint_.shown(),
                        failures, subscriber_error_);
        }
        // 50 ms, then 100, 200, 400 and 800; from the sixth failure on, 1600 is cut to 1000. The
        // bound on the shift keeps it from overflowing during a long outage.
        const auto back_off = std::min<std::chrono::milliseconds>(
            longest_back_off, 50ms * (1 << std::min(failures - 1, 5)));
        std::unique_lock lock(state_mutex_);
        state_changed_.wait_for(lock, back_off, [this] { return stopping(); });
    }
}

// Runs one connection from the connect to its loss or the stop. True when the subscription was
// confirmed, however it ended.
bool RedisLink::serve_subscription(bool first) {
    std::string error;
    // No database is selected, as Redis channels do not belong to one.
    auto context = open_redis(endpoint_, subscriber_connect_timeout, false, error);
    const auto lost = [&](const std::string& why, bool confirmed) {
        {
            std::lock_guard lock(state_mutex_);
            subscriber_error_ = why;
        }
        if (confirmed)
            log()->warn("the subscription to Redis at {} was lost: {}", endpoint_.shown(), why);
        return confirmed;
    };
    if (!context) return lost(error, false);

    std::vector<const char*> argv{"SUBSCRIBE"};
    std::vector<std::size_t> lengths{9};
    for (const auto& channel : channels_) {
        argv.push_back(channel.data());
        lengths.push_back(channel.size());
    }
    {
        const QuietBrokenPipe quiet;
        if (redisAppendCommandArgv(context.get(), static_cast<int>(argv.size()), argv.data(),
                                   lengths.data()) != REDIS_OK) {
            return lost(context->errstr, false);
        }
        int done = 0;
        // Written out in full here, because the poll below waits for reading only.
        while (!done) {
            if (redisBufferWrite(context.get(), &done) != REDIS_OK) {
                return lost(context->errstr, false);
            }
        }
    }

    // Redis confirms each channel separately: with three channels, the third answer confirms the
    // subscription.
    auto pending = channels_.size();
    bool confirmed = false;
    const auto deadline = std::chrono::steady_clock::now() + confirmation_limit;
    while (!stopping()) {
        // No limit once confirmed, since the channels may be quiet for any length of time.
        int wait_ms = -1;
        if (!confirmed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return lost("the subscription was not confirmed", false);
            wait_ms = static_cast<int>(left.count());
        }
        pollfd watched[2] = {{context->fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        const int ready = ::poll(watched, 2, wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return lost("cannot wait for the subscription's messages", confirmed);
        }
        if (watched[1].revents != 0) break;
        // A hang-up or an error sets revents too, and the read that follows then reports it.
        if (watched[0].revents == 0) continue;
        if (redisBufferRead(context.get()) != REDIS_OK) return lost(context->errstr, confirmed);
        // One read may bring several replies or part of one. All complete ones are taken before
        // the next poll, which would not report bytes already in the reader.
        for (;;) {
            void* raw = nullptr;
            if (redisGetReplyFromReader(context.get(), &raw) != REDIS_OK) {
                return lost(context->errstr, confirmed);
            }
            if (!raw) break;
            const ReplyPtr owned(raw);
            const auto& reply = *static_cast<const redisReply*>(raw);
            if (reply.type == REDIS_REPLY_ERROR) {
                return lost("Redis refused the subscription: " + std::string(reply.str, reply.len),
                            confirmed);
            }
            if (reply.type != REDIS_REPLY_ARRAY || reply.elements < 3) continue;
            const auto kind = text_of(*reply.element[0]);
            if (kind == "message") {
                const auto channel = text_of(*reply.element[1]);
                const auto payload = text_of(*reply.element[2]);
                try {
                    on_message_(channel, payload);
                } catch (const std::exception& e) {
                    log()->error("a Redis message on {} failed: {} (message: {})", channel,
                                 e.what(), clipped(payload));
                }
            } else if (kind == "subscribe" && pending > 0 && --pending == 0) {
                confirmed = true;
                if (first) {
                    log()->info("subscribed to {} channels on Redis at {}", channels_.size(),
                                endpoint_.shown());
                    {
                        std::lock_guard lock(state_mutex_);
                        confirmed_ = true;
                    }
                    state_changed_.notify_all();
                } else {
                    log()->info("subscribed again to Redis at {}", endpoint_.shown());
                    // Redis does not deliver later what was published during the gap, so this is
                    // the chance to catch up. It runs on this thread, before the messages that
                    // follow.
                    if (on_resubscribed_) {
                        try {
                            on_resubscribed_();
                        } catch (const std::exception& e) {
                            log()->error("resynchronising after a Redis reconnection failed: {}",
                                         e.what());
                        }
                    }
                }
            }
        }
        // Handed over only with the reader drained: read_on_io waits for new bytes on the socket,
        // and replies already buffered would lie there until some came.
        if (confirmed && io_) {
            std::string why;
            if (read_on_io(*context, why)) return true;
            return lost(why, true);
        }
    }
    return confirmed;
}

// Parks the link's thread while the I/O threads read. True when stopped, false with `why` when the
// subscription was lost. The caller keeps `context` until this returns; by then the reading is
// closed and no handler uses it.
bool RedisLink::read_on_io(redisContext& context, std::string& why) {
    auto reading = std::make_shared<IoReading>(*io_, context, on_message_);
    {
        std::lock_guard lock(state_mutex_);
        // Checked under the mutex that stop_subscriber holds when it looks for the reading: a stop
        // either finds the reading or is noticed here.
        if (stopping()) return true;
        io_reading_ = reading;
    }
    std::unique_lock lock(reading->mutex);
    boost::system::error_code error;
    reading->descriptor.assign(context.fd, error);
    if (error) {
        // The descriptor was not taken over, so there is nothing to release.
        reading->closed = true;
        why = "cannot read the subscription on the server's threads: " + error.message();
    } else {
        // The handler may fire at once on another thread, but it blocks on the mutex until the
        // wait below lets go of it.
        IoReading::arm(reading);
        reading->changed.wait(lock, [&] { return reading->lost || reading->stop; });
        // Does nothing after a loss; after a stop it takes the socket away from the handlers.
        reading->close();
        why = reading->why;
    }
    const bool lost = reading->lost || error;
    // Let go before the state mutex is taken: stop_subscriber locks the state first and the
    // reading second, so holding this one here could deadlock.
    lock.unlock();
    std::lock_guard state(state_mutex_);
    io_reading_.reset();
    return !lost;
}

}  // namespace jorvo::server::cluster
