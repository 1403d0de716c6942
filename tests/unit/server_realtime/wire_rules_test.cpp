// The small rules at the connection's edge: the address, the flood allowance, the settings.

#include <gtest/gtest.h>

#include "realtime/flood_guard.h"
#include "realtime/realtime_settings.h"
#include "realtime/ws_address.h"

namespace jorvo::server::realtime {
namespace {

// The path has the form /ws/handle/token, and both parts must be present and not empty.
TEST(WsAddress, HandleAndTokenAreDecodedFromThePath) {
    auto plain = parse_ws_path("/ws/alice/abc123");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->handle, "alice");
    EXPECT_EQ(plain->token, "abc123");
    // The six escaped bytes are the UTF-8 form of the two characters, so decoding yields bytes
    // that must then be valid UTF-8 as a whole.
    auto japanese = parse_ws_path("/ws/%E9%BB%92%E7%95%AA/t");
    ASSERT_TRUE(japanese);
    EXPECT_EQ(japanese->handle, "黒番");
    // The path is split before it is decoded. Decoded first, this one would have three parts and
    // be refused like /ws/a/b/c below.
    auto slash = parse_ws_path("/ws/a%2Fb/t");
    ASSERT_TRUE(slash);
    EXPECT_EQ(slash->handle, "a/b");
    // Besides missing, empty and surplus parts and a wrong prefix, this covers an escape without
    // hex digits, a byte that cannot occur in UTF-8, and an encoded NUL.
    for (const char* bad : {"/ws/", "/ws/alice", "/ws/alice/", "/ws//token", "/ws/a/b/c",
                            "/wss/a/b", "/ws/%ZZ/t", "/ws/%FF/t", "/ws/a%00b/t"}) {
        EXPECT_FALSE(parse_ws_path(bad)) << bad;
    }
}

TEST(FloodGuard, ABurstIsAllowedThenTheRate) {
    // Ten messages a second with a burst of five. The time is passed to each call, so the test
    // needs no sleeping.
    FloodGuard guard(10, 5);
    const auto start = FloodGuard::Clock::now();
    int allowed = 0;
    // All twenty calls carry the same instant, so nothing refills between them: five pass and
    // fifteen are refused.
    for (int i = 0; i < 20; ++i) allowed += guard.allow(start) ? 1 : 0;
    EXPECT_EQ(allowed, 5);
    // Half a second refills five.
    allowed = 0;
    // The allowance was used up above, so 0.5 s at 10 per second gives exactly the five that pass.
    for (int i = 0; i < 20; ++i)
        allowed += guard.allow(start + std::chrono::milliseconds(500)) ? 1 : 0;
    EXPECT_EQ(allowed, 5);
    // A long pause refills no more than the burst.
    allowed = 0;
    // At this rate an hour would be worth 36000 messages, but the allowance is capped at 5.
    for (int i = 0; i < 20; ++i) allowed += guard.allow(start + std::chrono::hours(1)) ? 1 : 0;
    EXPECT_EQ(allowed, 5);
}

TEST(RealtimeSettings, OfferTimeOutFollowsTheClientsRuleAndGraceHasADefault) {
    using nlohmann::json;
    using std::chrono::milliseconds;
    struct Case {
        json settings;
        milliseconds offer;
    };
    // Seconds come before minutes, and text holding a number counts as one. A value that cannot be
    // read falls through to the next source: "abc" seconds with 2 minutes gives 120000 ms, and
    // null seconds alone gives the default of 180000 ms. Zero is raised to one second.
    const std::vector<Case> cases = {
        {json::object(), milliseconds(180000)},
        {{{"offer_timeout_sec", 30}}, milliseconds(30000)},
        {{{"offer_timeout_sec", 0}}, milliseconds(1000)},
        {{{"offer_timeout_sec", "45"}}, milliseconds(45000)},
        {{{"offer_timeout_sec", "abc"}, {"offer_timeout_min", 2}}, milliseconds(120000)},
        {{{"offer_timeout_min", 2}}, milliseconds(120000)},
        {{{"offer_timeout_sec", nullptr}}, milliseconds(180000)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_realtime_settings(c.settings, json::object()).offer_timeout, c.offer)
            << c.settings.dump();
    }
    // The grace period comes from the second argument. Zero is raised to 1, while a value that is
    // no number gives the default of 60.
    EXPECT_EQ(read_realtime_settings(json::object(), json::object()).grace_sec, 60);
    EXPECT_EQ(read_realtime_settings(json::object(), {{"grace_sec", 5}}).grace_sec, 5);
    EXPECT_EQ(read_realtime_settings(json::object(), {{"grace_sec", 0}}).grace_sec, 1);
    EXPECT_EQ(read_realtime_settings(json::object(), {{"grace_sec", "x"}}).grace_sec, 60);
}

}  // namespace
}  // namespace jorvo::server::realtime
