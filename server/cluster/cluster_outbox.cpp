/*
 * Passes each payload through the seals to the link's publisher; on destruction it first gives
 * what is still queued time to leave.
 */
#include "cluster/cluster_outbox.h"

#include <chrono>

#include "cluster/redis_link.h"
#include "cluster/redis_publisher.h"
#include "cluster/wire_seal.h"

namespace jorvo::server::cluster {

ClusterOutbox::ClusterOutbox(RedisLink& link, WireSeals& seals)
    : seals_(seals), publisher_(link.make_publisher()) {}

ClusterOutbox::~ClusterOutbox() {
    // Gives up after two seconds, so an absent Redis cannot hold shutdown.
    flush(2000);
}

void ClusterOutbox::publish(std::string channel, std::string payload) {
    std::lock_guard guard(mutex_);
    publisher_->publish(channel, seals_.seal(payload));
}

bool ClusterOutbox::flush(int limit_ms) {
    return publisher_->flush(std::chrono::milliseconds(limit_ms));
}

}  // namespace jorvo::server::cluster
