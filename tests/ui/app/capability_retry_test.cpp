// The engine's speed waits for the connection: sent when connected, otherwise tried again every
// second, thirty more times at most. Virtual time; no server answers, so the App never connects.

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <QTest>
#include <algorithm>

#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "fake_scheduler.h"
#include "language_guard.h"

namespace jorvo {
namespace {

// Catches what the "app.capability" channel logs while the object lives, so that the test below
// can count messages by a piece of their text. The sink joins the channel on construction and is
// taken off again on destruction, which keeps one test's lines out of the next. It holds the last
// 64 lines, and count looks through those alone.
class CapabilityLog {
  public:
    CapabilityLog() { logging::channel("app.capability")->sinks().push_back(sink_); }
    ~CapabilityLog() {
        auto& sinks = logging::channel("app.capability")->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    int count(const std::string& text) const {
        const auto lines = sink_->last_formatted();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
            return line.find(text) != std::string::npos;
        }));
    }

  private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
};

TEST(CapabilityReport, WithoutAConnectionTriesEverySecondThirtyTimesMore) {
    jorvo::testing::LanguageGuard language;
    test::FakeScheduler clock;
    CapabilityLog log;
    auto app = std::make_unique<App>();
    app->set_scheduler(clock.scheduler());
    app->on_login_success(normalise_login_user(
        {{"handle_name", "alice"}, {"elo", 1500}, {"language", "ja"}}, get_language()));
    // This wait runs on the real event loop, not on the fake clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->login_in_progress(); }, 30000));
    ASSERT_FALSE(app->cloud_connected());

    app->_send_kata_capability(640.5, 30);
    // The first try is made by the call itself and the thirty others follow at 1000 ms steps, so
    // the last falls at 30 × 1000 = 30000 ms; 29999 is one millisecond short of it.
    clock.advance(29999);
    EXPECT_EQ(log.count("not reported"), 0) << "gave up before the thirtieth try";
    clock.advance(1);
    EXPECT_EQ(log.count("not reported"), 1);
    clock.advance(5000);
    EXPECT_EQ(log.count("not reported"), 1) << "kept trying after the thirtieth try";
    EXPECT_EQ(log.count("Engine speed reported"), 0);
}

}  // namespace
}  // namespace jorvo
