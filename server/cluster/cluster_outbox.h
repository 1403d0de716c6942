#pragma once
// What one process says to the others, sealed and published in the order given: the game
// strands and the hub's strand write it to Redis themselves, without a hand-over to another
// thread, and go on (see RedisPublisher).

#include <memory>
#include <mutex>
#include <string>

namespace jorvo::server::cluster {

class RedisLink;
class RedisPublisher;
class WireSeals;

class ClusterOutbox {
  public:
    // Every payload goes out sealed by `seals`, in the order of its sequence number, on a
    // connection to `link`'s Redis of its own.
    ClusterOutbox(RedisLink& link, WireSeals& seals);
    ~ClusterOutbox();  // sends what is queued first
    ClusterOutbox(const ClusterOutbox&) = delete;
    ClusterOutbox& operator=(const ClusterOutbox&) = delete;

    // Any thread; never waits for Redis.
    void publish(std::string channel, std::string payload);
    // Waits until Redis took everything published so far, or `limit_ms` passed; false then.
    bool flush(int limit_ms);

  private:
    WireSeals& seals_;
    // Sealing and writing under one lock: the sequence numbers reach Redis in order, as
    // receivers expect.
    std::mutex mutex_;
    std::unique_ptr<RedisPublisher> publisher_;
};

}  // namespace jorvo::server::cluster
