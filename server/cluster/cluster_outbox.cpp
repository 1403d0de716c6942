#include "cluster/cluster_outbox.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <vector>

#include "cluster/redis_link.h"
#include "cluster/wire_seal.h"

namespace jorvo::server::cluster {

ClusterOutbox::ClusterOutbox(RedisLink& link, WireSeals& seals)
    : link_(link), seals_(seals), thread_([this] { run(); }) {}

ClusterOutbox::~ClusterOutbox() {
    flush(2000);
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ClusterOutbox::publish(std::string channel, std::string payload) {
    {
        std::lock_guard guard(mutex_);
        if (queue_.size() >= kMaxQueued) queue_.pop_front();
        // Sealed under the lock: the sequence numbers go out in order, as receivers expect.
        queue_.emplace_back(std::move(channel), seals_.seal(payload));
    }
    wake_.notify_one();
}

bool ClusterOutbox::flush(int limit_ms) {
    std::unique_lock lock(mutex_);
    return sent_.wait_for(lock, std::chrono::milliseconds(limit_ms),
                          [this] { return queue_.empty() && !sending_; });
}

void ClusterOutbox::run() {
    std::vector<std::pair<std::string, std::string>> batch;
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty() && stopping_) return;
        // A bounded batch: the first of a burst go out before the last are written.
        const auto count = std::min(queue_.size(), kBatch);
        batch.assign(std::make_move_iterator(queue_.begin()),
                     std::make_move_iterator(queue_.begin() + static_cast<long>(count)));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(count));
        sending_ = true;
        lock.unlock();
        link_.publish_all(batch);
        batch.clear();
        lock.lock();
        sending_ = false;
        if (queue_.empty()) sent_.notify_all();
    }
}

}  // namespace jorvo::server::cluster
