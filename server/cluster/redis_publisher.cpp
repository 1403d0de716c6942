/*
 * Sends PUBLISH commands over one socket that two kinds of thread write to: callers write straight
 * to it while nothing is queued, and a background thread writes the queue. The mutex guards the
 * queue, the descriptor and the counters. The background thread releases it around blocking work
 * (poll, reading, connecting) and rechecks stopping_ after polling and connecting. A command moves
 * from waiting_ to unanswered_ once its last byte is written, and leaves when a reply is parsed or
 * the connection drops. An eventfd interrupts poll, while the condition variable ends back-off and
 * flush().
 */
#include "cluster/redis_publisher.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "logs/server_log.h"

namespace jorvo::server::cluster {

namespace {

using namespace std::chrono_literals;

constexpr auto connect_timeout = 5s;
constexpr auto longest_back_off = 1000ms;
constexpr auto unreachable_log_interval = 10s;

auto& log() {
    static auto channel = server_channel("server.cluster");
    return channel;
}

// The length goes ahead of the bytes, so a payload may itself contain CRLF or zero bytes. "ab"
// becomes $2, CRLF, ab, CRLF.
void append_bulk(std::string& out, std::string_view text) {
    out += '$';
    out += std::to_string(text.size());
    out += "\r\n";
    out.append(text);
    out += "\r\n";
}

// The command as Redis reads it off the socket.
std::string publish_command(std::string_view channel, std::string_view payload) {
    std::string out;
    out.reserve(channel.size() + payload.size() + 40);
    out += "*3\r\n";
    append_bulk(out, "PUBLISH");
    append_bulk(out, channel);
    append_bulk(out, payload);
    return out;
}

// EINTR counts too: nothing was written, and the poll loop simply tries again.
bool would_block(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

RedisPublisher::RedisPublisher(RedisEndpoint endpoint, std::atomic<bool>& reachable)
    : endpoint_(std::move(endpoint)), reachable_(reachable) {
    // Created before the thread starts, because run() polls it without the lock.
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

RedisPublisher::~RedisPublisher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The thread may be in a back-off, which only the condition variable ends, or in poll, which
    // only the eventfd ends, so both are signalled. The eventfd is closed after the join, when the
    // thread can no longer poll it.
    settled_changed_.notify_all();
    wake();
    thread_.join();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void RedisPublisher::wake() {
    if (wake_fd_ < 0) return;
    const std::uint64_t one = 1;
    // The result can be ignored: a non-blocking write fails on a full counter, and the descriptor
    // is then readable already.
    [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
}

void RedisPublisher::publish(std::string_view channel, std::string_view payload) {
    auto command = publish_command(channel, payload);
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // Writing directly while older commands wait would overtake them, or land in the middle of one
    // that is partly written.
    if (fd_ >= 0 && waiting_.empty()) {
        const auto sent = ::send(fd_, command.data(), command.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(command.size())) {
            ++unanswered_;
            return;
        }
        // The rest goes out from the thread, which also finds a broken connection.
        front_written_ = sent > 0 ? static_cast<std::size_t>(sent) : 0;
        waiting_.push_back(std::move(command));
        wake();
        return;
    }
    if (waiting_.size() >= kMaxWaiting) {
        // The first may be written in part already: it stays whole on the wire.
        waiting_.erase(front_written_ > 0 ? waiting_.begin() + 1 : waiting_.begin());
        ++lost_unlogged_;
    }
    waiting_.push_back(std::move(command));
    wake();
}

bool RedisPublisher::flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // Stopping also ends the wait, so settled() is checked once more to tell success from
    // shutdown.
    return settled_changed_.wait_for(lock, limit, [this] { return settled() || stopping_; }) &&
           settled();
}

void RedisPublisher::run() {
    std::unique_lock lock(mutex_);
    bool first = true;
    while (!stopping_) {
        if (fd_ < 0) {
            // The first connection is opened without waiting for a message. After a failed attempt
            // the queue is empty, so the thread sleeps here until publish() wakes it.
            if (!first && waiting_.empty()) {
                // Nothing to say: a connection is opened when there is.
                lock.unlock();
                pollfd woken{wake_fd_, POLLIN, 0};
                ::poll(&woken, 1, -1);
                std::uint64_t count = 0;
                [[maybe_unused]] const auto read = ::read(wake_fd_, &count, sizeof count);
                lock.lock();
                continue;
            }
            if (failures_ > 0) {
                // Doubles from 50 ms: failures 1 to 5 give 50, 100, 200, 400 and 800 ms, and from
                // the sixth on 1600 is cut to 1000.
                const auto back_off = std::min<std::chrono::milliseconds>(
                    longest_back_off, 50ms * (1 << std::min(failures_ - 1, 5)));
                if (settled_changed_.wait_for(lock, back_off, [this] { return stopping_; })) {
                    break;
                }
            }
            first = false;
            connect_or_drop(lock);
            continue;
        }
        const int fd = fd_;
        // POLLOUT is asked for only with something queued, since an idle socket is nearly always
        // writable and poll would spin. A publish() that queues wakes the poll, so the events are
        // worked out again.
        const short events = static_cast<short>(POLLIN | (waiting_.empty() ? 0 : POLLOUT));
        lock.unlock();
        pollfd watched[2] = {{fd, events, 0}, {wake_fd_, POLLIN, 0}};
        const int ready = ::poll(watched, 2, -1);
        if (watched[1].revents != 0) {
            // Reading resets the counter to zero; otherwise the next poll would return at once.
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(wake_fd_, &count, sizeof count);
        }
        lock.lock();
        if (stopping_) break;
        if (ready < 0) {
            if (errno != EINTR) drop_connection("cannot wait for its answers");
            continue;
        }
        if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            lock.unlock();
            // Only this thread reads or replaces the connection: no lock for the read itself.
            const bool read_well = redisBufferRead(context_.get()) == REDIS_OK;
            lock.lock();
            if (!read_well) {
                drop_connection(context_->errstr);
                continue;
            }
            // publish() sends and counts under one hold of the mutex, so a reply parsed here finds
            // its command already in unanswered_.
            read_answers();
            if (fd_ < 0) continue;
        }
        if (!waiting_.empty()) write_waiting();
    }
}

void RedisPublisher::read_answers() {
    for (;;) {
        void* raw = nullptr;
        if (redisGetReplyFromReader(context_.get(), &raw) != REDIS_OK) {
            drop_connection(context_->errstr);
            return;
        }
        if (!raw) break;
        const auto* reply = static_cast<const redisReply*>(raw);
        // A refusal is still an answer: the command is counted as settled and not sent again.
        if (reply->type == REDIS_REPLY_ERROR) {
            log()->warn("Redis refused a message: {}", std::string(reply->str, reply->len));
        }
        freeReplyObject(raw);
        if (unanswered_ > 0) --unanswered_;
    }
    reachable_ = true;
    if (settled()) settled_changed_.notify_all();
}

void RedisPublisher::write_waiting() {
    while (!waiting_.empty()) {
        const auto& front = waiting_.front();
        const auto sent = ::send(fd_, front.data() + front_written_, front.size() - front_written_,
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (!would_block(errno)) drop_connection(std::strerror(errno));
            return;
        }
        // If 60 of 100 bytes are taken, front_written_ stays at 60 and the next call sends the
        // remaining 40.
        front_written_ += static_cast<std::size_t>(sent);
        if (front_written_ < front.size()) return;
        waiting_.pop_front();
        front_written_ = 0;
        ++unanswered_;
    }
}

// Callers pass errstr, which is copied into a temporary string before the context owning it is
// freed here. Queued commands stay for the next connection.
void RedisPublisher::drop_connection(const std::string& why) {
    const auto lost = unanswered_;
    context_.reset();
    fd_ = -1;
    unanswered_ = 0;
    // Not whole on the old connection, so not run: the next one carries it whole.
    front_written_ = 0;
    reachable_ = false;
    lost_unlogged_ += lost;
    note_unreachable("the connection for publishing to Redis at " + endpoint_.shown() +
                     " was lost: " + why);
    if (settled()) settled_changed_.notify_all();
}

void RedisPublisher::connect_or_drop(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    std::string error;
    auto context = open_redis(endpoint_, connect_timeout, false, error);
    lock.lock();
    if (stopping_) return;
    if (context) {
        // Only a recovery is logged, not an untroubled first connect. Clearing the time lets the
        // next loss be logged at once.
        if (failures_ > 0 || last_unreachable_log_ != decltype(last_unreachable_log_){}) {
            log()->info("Redis at {} takes messages again", endpoint_.shown());
            last_unreachable_log_ = {};
        }
        context_ = std::move(context);
        fd_ = context_->fd;
        failures_ = 0;
        reachable_ = true;
        write_waiting();
        return;
    }
    ++failures_;
    lost_unlogged_ += waiting_.size();
    waiting_.clear();
    front_written_ = 0;
    reachable_ = false;
    note_unreachable(error);
    settled_changed_.notify_all();
}

void RedisPublisher::note_unreachable(const std::string& what) {
    const auto now = std::chrono::steady_clock::now();
    // A zero time means no outage has been logged yet. When the line is held back, lost_unlogged_
    // keeps growing, so the next line carries the whole sum.
    if (last_unreachable_log_ != decltype(last_unreachable_log_){} &&
        now - last_unreachable_log_ < unreachable_log_interval) {
        return;
    }
    if (lost_unlogged_ > 0) {
        log()->warn("{} ({} message(s) between processes lost meanwhile)", what, lost_unlogged_);
    } else {
        log()->warn("{}", what);
    }
    last_unreachable_log_ = now;
    lost_unlogged_ = 0;
}

}  // namespace jorvo::server::cluster
