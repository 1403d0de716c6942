/*
 * Checks that jobs handed to the background can be waited for within a limit and that the process
 * can end with a chosen exit code. The first test holds three jobs on a shared future, so a wait
 * times out before the release and succeeds after it. The death tests put the exiting calls in a
 * child process, which keeps the test run alive.
 */
#include "base/background_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace jorvo {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundWork, TheEndWaitsForRunningWorkAndOnlyUpToItsLimit) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> finished{0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(run_in_background([released, &finished] {
            released.wait();
            ++finished;
        }));
    }
    EXPECT_FALSE(wait_for_background_work(50ms));
    EXPECT_EQ(finished.load(), 0);
    release.set_value();
    EXPECT_TRUE(wait_for_background_work(60s));
    EXPECT_EQ(finished.load(), 3);

    // A failing piece of work counts as finished too.
    ASSERT_TRUE(run_in_background([] { throw std::runtime_error("unreachable server"); }));
    EXPECT_TRUE(wait_for_background_work(60s));
}

TEST(BackgroundWorkDeathTest, WorkThatOutlastsTheLimitEndsTheProcessWithItsCode) {
    // The threadsafe style starts the child by running the test binary again, since a plain fork
    // would copy just the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            run_in_background([] { std::this_thread::sleep_for(1h); });
            end_after_background_work(7, 50ms);
            std::exit(0);  // not reached: the work is still running
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(std::exit(end_after_background_work(5, 60s)), ::testing::ExitedWithCode(5), "");
}

}  // namespace
}  // namespace jorvo
