/*
 * Runs the limiter's Lua scripts in Redis and turns their integer replies into answers. The public
 * operations build their arguments in the order the script reads them and go through run, which
 * calls a script by its SHA-1 and falls back to its text. An empty optional, or false from the two
 * recording methods, means that Redis gave no usable answer, not that a limit was hit. The map of
 * hashes is guarded by the mutex, which is not held during a command.
 */
#include "cluster/redis_limits.h"

#include <cstdio>

#include "logs/server_log.h"

namespace jorvo::server::cluster {

namespace {

auto& log() {
    static auto channel = server_channel("server.limits");
    return channel;
}

// Redis's clock in seconds, as every script reads it.
constexpr const char* kNow =
    "local clock = redis.call('TIME')\n"
    "local now = tonumber(clock[1]) + tonumber(clock[2]) / 1000000\n";

// KEYS[1]; ARGV: cost, capacity, period in seconds. 1 when taken, 0 when not enough is left.
const std::string kTake = std::string(kNow) + R"(
local cost, capacity, period = tonumber(ARGV[1]), tonumber(ARGV[2]), tonumber(ARGV[3])
local kept = redis.call('HMGET', KEYS[1], 'level', 'at')
local level, at = tonumber(kept[1]), tonumber(kept[2])
if level == nil or at == nil then level, at = capacity, now end
if now > at then level = level + (now - at) * capacity / period end
if level > capacity then level = capacity end
local taken = 0
if level >= cost then level, taken = level - cost, 1 end
redis.call('HSET', KEYS[1], 'level', string.format('%.6f', level), 'at', string.format('%.6f', now))
redis.call('EXPIRE', KEYS[1], math.ceil(period * (capacity - level) / capacity) + 1)
return taken
)";

// KEYS[1], KEYS[2]. The whole seconds still to wait for either.
const std::string kWait = std::string(kNow) + R"(
local longest = 0
for i = 1, 2 do
  local blocked = tonumber(redis.call('HGET', KEYS[i], 'until'))
  if blocked ~= nil and blocked > now then
    local left = math.ceil(blocked - now)
    if left < 1 then left = 1 end
    if left > longest then longest = left end
  end
end
return longest
)";

// KEYS[1], KEYS[2]; ARGV four numbers per key: free failures, first wait, longest wait, forget
// after (seconds). One more failure of each, waits doubling as in memory.
const std::string kFail = std::string(kNow) + R"(
for i = 1, 2 do
  local free, first, longest, forget = tonumber(ARGV[4 * i - 3]), tonumber(ARGV[4 * i - 2]),
                                       tonumber(ARGV[4 * i - 1]), tonumber(ARGV[4 * i])
  local kept = redis.call('HMGET', KEYS[i], 'failures', 'last', 'until')
  local failures, last, blocked = tonumber(kept[1]) or 0, tonumber(kept[2]) or 0,
                                  tonumber(kept[3]) or 0
  if failures > 0 and now - last > forget then failures, blocked = 0, 0 end
  failures = failures + 1
  local counted = failures - free
  if counted >= 0 then
    local wait, n = first, 0
    while n < counted and wait < longest do wait, n = wait * 2, n + 1 end
    if wait > longest then wait = longest end
    blocked = now + wait
  end
  redis.call('HSET', KEYS[i], 'failures', failures, 'last', string.format('%.6f', now),
             'until', string.format('%.6f', blocked))
  local keep = forget
  if blocked - now > keep then keep = blocked - now end
  redis.call('EXPIRE', KEYS[i], math.ceil(keep) + 1)
end
return 1
)";

// KEYS[1] forgets its failures, KEYS[2] loses one.
const std::string kSucceed = R"(
redis.call('DEL', KEYS[1])
local failures = tonumber(redis.call('HGET', KEYS[2], 'failures'))
if failures ~= nil and failures > 0 then redis.call('HINCRBY', KEYS[2], 'failures', -1) end
return 1
)";

// Plain decimal notation with six places, as the scripts format their own numbers: 0.5 becomes
// "0.500000".
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// The order is the one kFail reads: four numbers for KEYS[1] in ARGV[1] to ARGV[4], then four for
// KEYS[2] in ARGV[5] to ARGV[8].
void add_policy(std::vector<std::string>& args, const ThrottlePolicy& policy) {
    args.push_back(std::to_string(policy.free_failures));
    args.push_back(std::to_string(policy.first_wait.count()));
    args.push_back(std::to_string(policy.longest_wait.count()));
    args.push_back(std::to_string(policy.forget_after.count()));
}

}  // namespace

RedisLimits::RedisLimits(std::unique_ptr<RedisLink> link, std::string prefix)
    : link_(std::move(link)), prefix_(std::move(prefix)) {}

std::shared_ptr<RedisLimits> RedisLimits::connect(const std::string& url, std::string& error) {
    // Parsed here for the database number; the link reads the URL again itself. Database 2 gives
    // the prefix "jorvo:2:limit:".
    const auto endpoint = parse_redis_url(url, error);
    if (!endpoint) return nullptr;
    auto link = RedisLink::connect(url, error);
    if (!link) return nullptr;
    // Under the database's number, as the service's channels are.
    return std::make_shared<RedisLimits>(std::move(link),
                                         "jorvo:" + std::to_string(endpoint->database) + ":limit:");
}

std::optional<RedisReply> RedisLimits::run(const std::string& script, std::vector<std::string> keys,
                                           std::vector<std::string> args) {
    std::string sha;
    {
        std::lock_guard lock(mutex_);
        // Keyed by the string's address, so `script` has to be one of the constants above, which
        // live as long as the program. The lookup leaves an empty hash for a script not loaded
        // yet.
        sha = loaded_[&script];
    }
    std::vector<std::string> command = {"EVALSHA", sha, std::to_string(keys.size())};
    for (auto& key : keys) command.push_back(prefix_ + key);
    for (auto& arg : args) command.push_back(std::move(arg));
    auto reply = sha.empty() ? std::optional<RedisReply>() : link_->command(command);
    // A NOSCRIPT answer means that nothing ran, so running the text now counts once. After a lost
    // connection there is no second try, as the script may have run.
    if (sha.empty() || (reply && reply->kind == RedisReply::Kind::Error &&
                        reply->text.rfind("NOSCRIPT", 0) == 0)) {
        // Not loaded yet, or Redis lost its scripts (a restart): this once with its text, and
        // loaded for the next time.
        command[0] = "EVAL";
        command[1] = script;
        reply = link_->command(command);
        // A failed load leaves the map as it was, so the next call finds no usable hash and comes
        // this way again. Threads that load the same script at once store the same SHA-1.
        if (auto load = link_->command({"SCRIPT", "LOAD", script});
            load && load->kind == RedisReply::Kind::Text) {
            std::lock_guard lock(mutex_);
            loaded_[&script] = load->text;
        }
    }
    if (!reply) return std::nullopt;  // the link has said why
    if (reply->kind == RedisReply::Kind::Error) {
        log()->warn("Redis refused a limit's count: {}", reply->text);
        return std::nullopt;
    }
    return reply;
}

// The level refills steadily: capacity 10 and period 60 give one unit back every 6 s, and a
// missing key counts as full. At level 4 the key is kept for ceil(60 * 6 / 10) + 1 = 37 s, by when
// it would be full again, so its expiry changes no answer. A cost above the capacity is never
// taken.
std::optional<bool> RedisLimits::take(const std::string& key, double cost, double capacity,
                                      std::chrono::duration<double> period) {
    auto reply = run(kTake, {key}, {number(cost), number(capacity), number(period.count())});
    if (!reply || reply->kind != RedisReply::Kind::Integer) return std::nullopt;
    return reply->integer == 1;
}

// The longer of the two waits, rounded up: 2.3 s and 7.1 s left give 8. Zero means that neither
// key is blocked; asking changes no count.
std::optional<std::int64_t> RedisLimits::wait_seconds(const std::string& first,
                                                      const std::string& second) {
    auto reply = run(kWait, {first, second}, {});
    if (!reply || reply->kind != RedisReply::Kind::Integer) return std::nullopt;
    return reply->integer;
}

// With 3 free failures, a first wait of 2 s and a longest of 60 s, the third failure blocks for 2
// s, the fourth for 4 s, and the eighth, at 64 s, is cut to 60 s. A key whose last failure is
// older than its forget time starts again from one.
bool RedisLimits::record_failures(const std::string& first, const ThrottlePolicy& first_policy,
                                  const std::string& second, const ThrottlePolicy& second_policy) {
    std::vector<std::string> args;
    add_policy(args, first_policy);
    add_policy(args, second_policy);
    auto reply = run(kFail, {first, second}, std::move(args));
    return reply && reply->kind == RedisReply::Kind::Integer;
}

// `cleared` is deleted together with its wait. `forgiven` loses one failure and does not go below
// zero; a wait already set there runs on.
bool RedisLimits::record_success(const std::string& cleared, const std::string& forgiven) {
    auto reply = run(kSucceed, {cleared, forgiven}, {});
    return reply && reply->kind == RedisReply::Kind::Integer;
}

}  // namespace jorvo::server::cluster
