// The limits' counts kept in a real Redis behave as the ones kept in memory: an allowance spent
// and refilled on Redis's clock, failures slowing a key down after its free ones with the wait
// doubling, a success clearing one key and forgiving one failure of the other, and no answer
// (rather than a guess) when Redis cannot be reached.

#include "cluster/redis_limits.h"

#include <gtest/gtest.h>

#include <thread>

#include "redis_test_server.h"

namespace jorvo::server::cluster {
namespace {

using namespace std::chrono_literals;
using jorvo::test::RedisTestServer;

class RedisLimitsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& redis = RedisTestServer::shared();
        ASSERT_TRUE(redis.ready()) << "Redis could not be started: " << redis.problem();
        const auto url = redis.fresh_url();
        ASSERT_FALSE(url.empty()) << redis.problem();
        std::string error;
        limits = RedisLimits::connect(url, error);
        ASSERT_TRUE(limits) << error;
        // A second process of the same service: the same counts.
        other = RedisLimits::connect(url, error);
        ASSERT_TRUE(other) << error;
    }

    std::shared_ptr<RedisLimits> limits;
    std::shared_ptr<RedisLimits> other;
};

TEST_F(RedisLimitsTest, AnAllowanceIsSpentByEveryProcessAndRefillsSteadily) {
    // Two a second.
    EXPECT_EQ(limits->take("a", 1, 2, 1s), true);
    EXPECT_EQ(other->take("a", 1, 2, 1s), true);
    EXPECT_EQ(limits->take("a", 1, 2, 1s), false);
    EXPECT_EQ(other->take("b", 1, 2, 1s), true) << "another key has its own";
    EXPECT_EQ(other->take("b", 3, 2, 1s), false) << "more than the whole allowance";
    std::this_thread::sleep_for(600ms);  // 1.2 refilled
    EXPECT_EQ(other->take("a", 1, 2, 1s), true);
    EXPECT_EQ(limits->take("a", 1, 2, 1s), false);
}

TEST_F(RedisLimitsTest, FailuresSlowAKeyDownAfterItsFreeOnesAndASuccessForgives) {
    ThrottlePolicy pair;
    pair.free_failures = 2;
    pair.first_wait = 10s;
    pair.longest_wait = 30s;
    ThrottlePolicy address = pair;
    address.free_failures = 4;
    EXPECT_EQ(limits->wait_seconds("pair", "address"), 0);
    ASSERT_TRUE(limits->record_failures("pair", pair, "address", address));
    EXPECT_EQ(other->wait_seconds("pair", "address"), 0);
    ASSERT_TRUE(other->record_failures("pair", pair, "address", address));
    // The second failure is the last free one of the pair: 10 s.
    const auto first = limits->wait_seconds("pair", "address");
    ASSERT_TRUE(first);
    EXPECT_GE(*first, 9);
    EXPECT_LE(*first, 10);
    // Each further one doubles the wait, up to the longest.
    ASSERT_TRUE(limits->record_failures("pair", pair, "address", address));
    EXPECT_GE(*other->wait_seconds("pair", "address"), 19);
    ASSERT_TRUE(limits->record_failures("pair", pair, "address", address));
    ASSERT_TRUE(limits->record_failures("pair", pair, "address", address));
    EXPECT_EQ(*other->wait_seconds("pair", "x"), 30);
    // The address has had five failures: its own wait, whatever the pair.
    EXPECT_GE(*limits->wait_seconds("another pair", "address"), 19);
    // A success clears the pair and takes back one of the address's failures: it is down to
    // four, still slowed down by the failure counted before.
    ASSERT_TRUE(other->record_success("pair", "address"));
    EXPECT_EQ(*limits->wait_seconds("pair", "fresh"), 0);
    EXPECT_GE(*limits->wait_seconds("pair", "address"), 19);
}

TEST_F(RedisLimitsTest, NoAnswerWhileRedisCannotBeReached) {
    auto& redis = RedisTestServer::shared();
    ASSERT_TRUE(redis.stop());
    EXPECT_FALSE(limits->take("a", 1, 2, 1s));
    EXPECT_FALSE(limits->wait_seconds("pair", "address"));
    EXPECT_FALSE(limits->record_failures("pair", {}, "address", {}));
    ASSERT_TRUE(redis.start_again()) << redis.problem();
    // Back, with its scripts forgotten: they are loaded again.
    std::optional<bool> taken;
    for (int i = 0; i < 20 && !taken; ++i) {
        taken = limits->take("a", 1, 2, 1s);
        if (!taken) std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(taken, true);
}

}  // namespace
}  // namespace jorvo::server::cluster
