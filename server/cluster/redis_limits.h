#pragma once
// The limits' counts of a service kept in its Redis, so that every process counts the same
// strangers together. Each operation is one Lua script, run by Redis as one step on Redis's own
// clock, so that neither parallel requests nor the processes' differing clocks blur a count.
// Entries expire once they would be forgotten anyway.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "accounts/shared_limits.h"
#include "cluster/redis_link.h"

namespace jorvo::server::cluster {

class RedisLimits final : public SharedLimits {
  public:
    // Keys are `prefix` + the limiter's key.
    RedisLimits(std::unique_ptr<RedisLink> link, std::string prefix);
    // On a link of its own to the Redis at `url` (as RedisLink reads it), under the service's
    // names; nullptr and `error` when Redis cannot be reached.
    static std::shared_ptr<RedisLimits> connect(const std::string& url, std::string& error);

    std::optional<bool> take(const std::string& key, double cost, double capacity,
                             std::chrono::duration<double> period) override;
    std::optional<std::int64_t> wait_seconds(const std::string& first,
                                             const std::string& second) override;
    bool record_failures(const std::string& first, const ThrottlePolicy& first_policy,
                         const std::string& second, const ThrottlePolicy& second_policy) override;
    bool record_success(const std::string& cleared, const std::string& forgiven) override;

  private:
    // EVALSHA of the script, which is loaded when Redis does not know it (yet, or any more).
    // nullopt when Redis cannot be reached or refuses it.
    std::optional<RedisReply> run(const std::string& script, std::vector<std::string> keys,
                                  std::vector<std::string> args);

    std::unique_ptr<RedisLink> link_;
    const std::string prefix_;
    std::mutex mutex_;
    std::map<const std::string*, std::string> loaded_;  // each script's SHA-1 in Redis
};

}  // namespace jorvo::server::cluster
