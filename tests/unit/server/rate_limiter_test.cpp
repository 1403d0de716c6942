// Hourly allowances per key, and what counts as one address for them.

#include "accounts/rate_limiter.h"

#include <gtest/gtest.h>

#include "addresses/address_group.h"

namespace jorvo::server {
namespace {

using namespace std::chrono_literals;

TEST(RateLimiter, ABurstUpToTheAllowanceThenItsRateAndKeysApart) {
    RateLimiter limiter;
    const auto start = RateLimiter::Clock::time_point{} + 10h;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.take("a", 1, 3, 1h, start)) << i;
    EXPECT_FALSE(limiter.take("a", 1, 3, 1h, start));
    EXPECT_TRUE(limiter.take("b", 1, 3, 1h, start));
    // A third of the hour gives back one request, not more.
    EXPECT_FALSE(limiter.take("a", 1, 3, 1h, start + 19min));
    EXPECT_TRUE(limiter.take("a", 1, 3, 1h, start + 20min));
    EXPECT_FALSE(limiter.take("a", 1, 3, 1h, start + 20min));
    // A cost is taken whole or not at all.
    EXPECT_TRUE(limiter.take("bytes", 2.5, 3, 1h, start));
    EXPECT_FALSE(limiter.take("bytes", 1, 3, 1h, start));
    EXPECT_TRUE(limiter.take("bytes", 0.5, 3, 1h, start));
}

TEST(RateLimiter, AFullTableForgetsKeysThatHaveRefilledFirst) {
    RateLimiter limiter(2);
    const auto start = RateLimiter::Clock::time_point{} + 10h;
    EXPECT_TRUE(limiter.take("idle", 1, 1, 1h, start));
    EXPECT_TRUE(limiter.take("busy", 1, 1, 1min, start + 2h));
    EXPECT_FALSE(limiter.take("busy", 1, 1, 1min, start + 2h));
    // "idle" has long refilled and goes; "busy" keeps what it spent.
    EXPECT_TRUE(limiter.take("new", 1, 1, 1h, start + 2h));
    EXPECT_FALSE(limiter.take("busy", 1, 1, 1min, start + 2h));
}

TEST(AddressGroup, Ipv6CountsByItsNetworkAndMappedIpv4AsIpv4) {
    const struct {
        const char* address;
        const char* group;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::ffff", "2001:db8:1:2::/64"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"::1", "::/64"},
        {"not an address", "not an address"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(address_group(c.address), c.group) << c.address;
}

}  // namespace
}  // namespace jorvo::server
