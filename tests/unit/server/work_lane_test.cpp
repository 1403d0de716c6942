#include "http/work_lane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#include "http/address_counter.h"

namespace jorvo::server {
namespace {

// A lane whose one thread is held by a first task until the test lets it go, so that what
// waits behind it is known exactly.
struct HeldLane {
    explicit HeldLane(std::size_t max_queued) : lane("test", 1, max_queued) {
        EXPECT_TRUE(lane.try_post([this] {
            started.set_value();
            release.get_future().wait();
        }));
        started.get_future().wait();
    }
    std::promise<void> started;
    std::promise<void> release;
    WorkLane lane;
};

TEST(WorkLane, RefusesWhatWouldWaitPastTheLimitButTakesWorkThatMustNotBeLost) {
    HeldLane held(2);
    std::atomic<int> ran{0};
    EXPECT_TRUE(held.lane.try_post([&] { ++ran; }));
    EXPECT_TRUE(held.lane.try_post([&] { ++ran; }));
    EXPECT_FALSE(held.lane.try_post([&] { ++ran; }));
    EXPECT_EQ(held.lane.queued(), 2u);
    held.lane.post([&] { ++ran; });  // past the limit, but kept
    EXPECT_EQ(held.lane.queued(), 3u);

    held.release.set_value();
    held.lane.drain();
    EXPECT_EQ(ran.load(), 3);
    // A drained lane takes nothing more.
    EXPECT_FALSE(held.lane.try_post([&] { ++ran; }));
    held.lane.post([&] { ++ran; });
    EXPECT_EQ(ran.load(), 3);
}

TEST(WorkLane, AFailingTaskLeavesTheThreadWorking) {
    WorkLane lane("test", 1, 4);
    std::promise<void> after;
    ASSERT_TRUE(lane.try_post([] { throw std::runtime_error("broken handler"); }));
    ASSERT_TRUE(lane.try_post([&] { after.set_value(); }));
    after.get_future().wait();
}

TEST(AddressCounter, EachAddressHasItsOwnLimitAndGetsItBack) {
    auto counter = std::make_shared<AddressCounter>(2);
    auto first = AddressTicket::take(counter, "10.0.0.1");
    auto second = AddressTicket::take(counter, "10.0.0.1");
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(AddressTicket::take(counter, "10.0.0.1"));
    EXPECT_TRUE(AddressTicket::take(counter, "10.0.0.2"));
    first.reset();
    EXPECT_EQ(counter->held("10.0.0.1"), 1);
    EXPECT_TRUE(AddressTicket::take(counter, "10.0.0.1"));
    second.reset();
    EXPECT_EQ(counter->held("10.0.0.1"), 0);
}

}  // namespace
}  // namespace jorvo::server
