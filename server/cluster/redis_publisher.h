#pragma once
// PUBLISH to Redis without a hand-over: the calling thread writes the command to a connection
// kept for publishing, at once and without waiting, and goes on. A thread of the publisher's own
// reads Redis's answers, writes what the socket could not take at once, and opens the
// connection again when it is lost. Commands go out in the order of the calls.
//
// What cannot be written because Redis cannot be reached is dropped at the next failed attempt
// to reach it; a command written on a connection that broke before its answer came is not sent
// again (it may have run).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "cluster/redis_endpoint.h"

namespace jorvo::server::cluster {

class RedisPublisher {
  public:
    // Connects on its thread; `reachable` follows whether Redis answers.
    RedisPublisher(RedisEndpoint endpoint, std::atomic<bool>& reachable);
    ~RedisPublisher();  // stops the thread; what is not written by then is lost
    RedisPublisher(const RedisPublisher&) = delete;
    RedisPublisher& operator=(const RedisPublisher&) = delete;

    // Any thread; never waits for Redis.
    void publish(std::string_view channel, std::string_view payload);
    // Waits until Redis answered everything published so far (or it was lost); false after
    // `limit`.
    bool flush(std::chrono::milliseconds limit);

    // Past this many commands waiting to be written (Redis slow or gone), the oldest go.
    static constexpr std::size_t kMaxWaiting = 200000;

  private:
    void run();
    // With the connection up, writes what waits as far as the socket takes it.
    void write_waiting();
    void drop_connection(const std::string& why);
    // Opens the connection (without the lock meanwhile); what waits is dropped when it fails.
    void connect_or_drop(std::unique_lock<std::mutex>& lock);
    void read_answers();
    bool settled() const { return waiting_.empty() && unanswered_ == 0; }
    void wake();
    void note_unreachable(const std::string& what);

    const RedisEndpoint endpoint_;
    std::atomic<bool>& reachable_;

    std::mutex mutex_;
    std::condition_variable settled_changed_;
    // The connection, touched by the thread only except for its descriptor, which writers
    // use under the mutex; -1 while there is none.
    RedisContextPtr context_;
    int fd_ = -1;
    std::deque<std::string> waiting_;  // commands not yet written whole, oldest first
    std::size_t front_written_ = 0;    // bytes of the first of them already written
    std::size_t unanswered_ = 0;       // written whole, no answer read yet
    bool stopping_ = false;
    int wake_fd_ = -1;
    int failures_ = 0;
    std::chrono::steady_clock::time_point last_unreachable_log_{};
    std::uint64_t lost_unlogged_ = 0;
    std::thread thread_;
};

}  // namespace jorvo::server::cluster
