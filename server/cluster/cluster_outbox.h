#pragma once
// Publishes on Redis from a thread of its own, in the order given: the game strands and the
// hub's strand hand over a payload and go on, and what one process says to another keeps its
// order.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace jorvo::server::cluster {

class RedisLink;
class WireSeals;

class ClusterOutbox {
  public:
    // Every payload goes out sealed by `seals`, in the order of its sequence number.
    ClusterOutbox(RedisLink& link, WireSeals& seals);
    ~ClusterOutbox();  // sends what is queued first
    ClusterOutbox(const ClusterOutbox&) = delete;
    ClusterOutbox& operator=(const ClusterOutbox&) = delete;

    // Any thread.
    void publish(std::string channel, std::string payload);
    // Waits until everything queued so far was sent, or `limit_ms` passed; false then.
    bool flush(int limit_ms);

    // Past this many waiting payloads (Redis gone), the oldest are dropped.
    static constexpr std::size_t kMaxQueued = 200000;
    // Payloads written to Redis in one round trip at most.
    static constexpr std::size_t kBatch = 512;

  private:
    void run();

    RedisLink& link_;
    WireSeals& seals_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable sent_;
    std::deque<std::pair<std::string, std::string>> queue_;
    bool sending_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace jorvo::server::cluster
