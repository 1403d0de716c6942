/*
 * Tests the cached game server settings against a local server whose answer each test chooses. The
 * usual order is to set an answer, fetch it, then read it through the getters, which turn loosely
 * typed JSON into milliseconds, pairs and fractions or fall back to defaults. One cache serves the
 * whole process: a good fetch replaces it, a failed one empties it, and a getter that finds it
 * empty asks the last named server again. The final test is separate and checks the smallest
 * accepted work area without a server.
 */
#include "base/server_settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/config.h"
#include "base/environment.h"
#include "http_fixture_server.h"
#include "net/http_client.h"
#include "test_files.h"

namespace jorvo {
namespace {

using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::HttpFixtureServer;

// A game server whose /api/settings answer the test changes at will.
class SettingsServer {
  public:
    SettingsServer()
        : server_([this](const FixtureRequest& request) {
              FixtureResponse response;
              // The handler runs while the test thread may be changing the answer, so both sides
              // take the mutex.
              std::lock_guard lock(mutex_);
              if (request.path() != "/api/settings") {
                  // A fetch that asks for a wrong path gets an error status and cannot pass by
                  // accident.
                  response.status = 404;
              } else {
                  response.status = status_;
                  response.body = body_;
              }
              return response;
          }) {}

    // Body and status change under one lock, so a request never gets the new body with the old
    // status.
    void answer(const std::string& body, int status = 200) {
        std::lock_guard lock(mutex_);
        body_ = body;
        status_ = status;
    }
    HttpFixtureServer& fixture() { return server_; }
    std::string base_url() const { return server_.base_url(); }

  private:
    std::mutex mutex_;
    std::string body_ = "{}";
    int status_ = 200;
    // Declared last on purpose: members are built in this order and destroyed in reverse, so the
    // mutex, body and status exist for as long as the server can call the handler.
    HttpFixtureServer server_;
};

class ServerSettings : public ::testing::Test {
  protected:
    void SetUp() override { net::install_base_http_transport(); }
    // Each test gets a fresh server, while the settings cache carries over from the test before.
    SettingsServer server;
};

TEST_F(ServerSettings, OfferTimeOutConversions) {
    struct Case {
        std::string settings;
        long long expected_ms;
    };
    // Seconds win over minutes, and minutes count only when the seconds are missing or unreadable.
    // Values below 1 are raised to 1, so 0 seconds gives 1000 and 0 minutes gives 60000. Numbers
    // lose their fraction (12.9 gives 12000), but the text "1.5" is unreadable as a whole number.
    // The last row would overflow when turned into milliseconds and stays at the largest 64-bit
    // value instead.
    const std::vector<Case> cases = {
        {R"({})", 180000},
        {R"({"offer_timeout_sec": 45})", 45000},
        {R"({"offer_timeout_sec": 0})", 1000},
        {R"({"offer_timeout_sec": -5})", 1000},
        {R"({"offer_timeout_sec": 12.9})", 12000},
        {R"({"offer_timeout_sec": " 30 "})", 30000},
        {R"({"offer_timeout_min": 2})", 120000},
        {R"({"offer_timeout_sec": "abc", "offer_timeout_min": 2})", 120000},
        {R"({"offer_timeout_sec": null, "offer_timeout_min": "3"})", 180000},
        {R"({"offer_timeout_sec": "1.5", "offer_timeout_min": 0})", 60000},
        {R"({"offer_timeout_sec": true})", 180000},
        {R"({"offer_timeout_sec": 1e300})", 180000},
        {R"({"offer_timeout_min": 9223372036854775807})", 9223372036854775807},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        server.answer(c.settings);
        // Even "{}" is a successful fetch, and it clears what the row before left in the cache.
        ASSERT_TRUE(fetch_server_settings_from(server.base_url()));
        EXPECT_EQ(get_offer_timeout_ms(), c.expected_ms);
    }
}

TEST_F(ServerSettings, FischerConversions) {
    struct Case {
        std::string settings;
        std::pair<int, int> expected;
    };
    // The main time is at least 60 and the increment at least 1. A missing or null value takes its
    // own default and leaves the other alone, but an unreadable one discards both: 600 with "x"
    // gives {300, 10}, not {600, 10}.
    const std::vector<Case> cases = {
        {R"({})", {300, 10}},
        {R"({"fischer_main_time": 30})", {60, 10}},
        {R"({"fischer_increment": 0})", {300, 1}},
        {R"({"fischer_main_time": 600, "fischer_increment": 5})", {600, 5}},
        {R"({"fischer_main_time": "900", "fischer_increment": 7.8})", {900, 7}},
        {R"({"fischer_main_time": 600, "fischer_increment": "x"})", {300, 10}},
        {R"({"fischer_main_time": [1], "fischer_increment": 5})", {300, 10}},
        {R"({"fischer_main_time": null, "fischer_increment": 3})", {300, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        server.answer(c.settings);
        ASSERT_TRUE(fetch_server_settings_from(server.base_url()));
        EXPECT_EQ(get_fischer_settings(), c.expected);
    }
}

TEST_F(ServerSettings, SizeFractionsAndPlainLookups) {
    server.answer(R"({"board_frame_height": 0.9, "board_frame_width": "0.55",
                      "match_apply_height": "tall", "sakura_dialog_height": 2,
                      "theme": "dark", "empty": null})");
    ASSERT_TRUE(fetch_server_settings_from(server.base_url()));
    EXPECT_DOUBLE_EQ(get_ui_height_ratio("board_frame_height", 0.78), 0.9);
    // The fraction arrives as text and is still read as a number, while "tall" below cannot be and
    // gives way to the caller's default.
    EXPECT_DOUBLE_EQ(get_ui_width_ratio("board_frame_width", 0.6), 0.55);
    EXPECT_DOUBLE_EQ(get_ui_height_ratio("match_apply_height", 0.4), 0.4);
    EXPECT_DOUBLE_EQ(get_ui_height_ratio("sakura_dialog_height", 0.36), 2.0);  // callers clamp
    // Neither the server nor the caller supplies a value here, so the built-in 0.5 applies.
    EXPECT_DOUBLE_EQ(get_ui_width_ratio("challenge_accept_width"), 0.5);
    EXPECT_EQ(_get_server_setting("theme"), "dark");
    // A stored null counts as absent.
    EXPECT_EQ(_get_server_setting("empty", "fallback"), "fallback");
    EXPECT_EQ(_get_server_setting("absent", 7), 7);
    EXPECT_TRUE(_get_server_setting("absent").is_null());
}

TEST_F(ServerSettings, FailedFetchesLeaveTheCacheEmptyAndEveryDefault) {
    // The rows fail at different stages: the status, the JSON syntax, the type of the top-level
    // value, and an empty body.
    const std::vector<std::pair<std::string, int>> bad_answers = {
        {R"({"offer_timeout_sec": 10})", 500},  // error status: the body is not used
        {"not json", 200},
        {R"([{"offer_timeout_sec": 10}])", 200},
        {"", 200},
    };
    for (const auto& [body, status] : bad_answers) {
        SCOPED_TRACE(body);
        server.answer(body, status);
        EXPECT_FALSE(fetch_server_settings_from(server.base_url()));
        // A failed fetch leaves no object at all, not an empty one. The getters below then ask
        // again, meet the same bad answer and return their defaults.
        EXPECT_EQ(server_settings_snapshot(), nullptr);
        EXPECT_EQ(get_offer_timeout_ms(), 180000);
        EXPECT_EQ(get_fischer_settings(), std::make_pair(300, 10));
        EXPECT_DOUBLE_EQ(get_ui_height_ratio("board_frame_height", 0.78), 0.78);
    }
}

TEST_F(ServerSettings, LookupRetriesWhileTheCacheIsEmpty) {
    server.answer("{}", 503);
    EXPECT_FALSE(fetch_server_settings_from(server.base_url()));
    // Counted after the failed fetch, so the later differences show only the requests made by
    // lookups.
    const auto asked = server.fixture().request_count();

    server.answer(R"({"offer_timeout_sec": 90})");
    // No fetch is called here; the getter itself finds the cache empty and asks the server named
    // in the failed fetch.
    EXPECT_EQ(get_offer_timeout_ms(), 90000);
    EXPECT_EQ(server.fixture().request_count(), asked + 1);

    // Filled now: further lookups do not ask again.
    EXPECT_EQ(get_offer_timeout_ms(), 90000);
    EXPECT_EQ(get_fischer_settings(), std::make_pair(300, 10));
    EXPECT_EQ(server.fixture().request_count(), asked + 1);
}

TEST_F(ServerSettings, UnreachableServerGivesDefaultsWithinTheBound) {
    EXPECT_FALSE(fetch_server_settings_from("http://127.0.0.1:" +
                                            std::to_string(testing::unused_loopback_port())));
    // This lookup tries the same closed port once more before it settles for the default.
    EXPECT_EQ(get_offer_timeout_ms(), 180000);

    // A server that accepts the connection but never answers costs the 5-second time-out.
    server.fixture().hold();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fetch_server_settings_from(server.base_url()));
    const auto waited = std::chrono::steady_clock::now() - start;
    server.fixture().release();
    EXPECT_EQ(server_settings_snapshot(), nullptr);
    // The lower bound leaves half a second of slack under the 5-second time-out and shows that the
    // call really waited. The upper bound is wide so that a slow machine does not fail the test.
    EXPECT_GE(waited, std::chrono::milliseconds(4500));
    EXPECT_LT(waited, std::chrono::seconds(30));
}

TEST_F(ServerSettings, ReadersOnOtherThreadsSeeOldOrNewObjectWhole) {
    // The three numbers are tied together: the increment equals the offer time and the main time
    // is 30 times that, 20 with 600 or 40 with 1200. A mix of two answers, such as 20 with 1200,
    // breaks the rule and is counted as torn.
    const std::string first = R"({"offer_timeout_sec": 20, "fischer_main_time": 600,
                                 "fischer_increment": 20})";
    const std::string second = R"({"offer_timeout_sec": 40, "fischer_main_time": 1200,
                                  "fischer_increment": 40})";
    server.answer(first);
    ASSERT_TRUE(fetch_server_settings_from(server.base_url()));

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                // All three values come from this one snapshot, so a fetch in between cannot
                // change them halfway.
                const auto snapshot = server_settings_snapshot();
                if (!snapshot) continue;  // between fetches only a failure empties it
                const int offer = (*snapshot)["offer_timeout_sec"];
                const int increment = (*snapshot)["fischer_increment"];
                const int main_time = (*snapshot)["fischer_main_time"];
                if (increment != offer || main_time != offer * 30) ++torn;
                // The getter does its own lookup and may already see a newer object than the
                // snapshot, so either valid value is accepted.
                const long long ms = get_offer_timeout_ms();
                if (ms != 20000 && ms != 40000) ++torn;
                ++reads;
            }
        });
    }
    for (int round = 0; round < 40; ++round) {
        // Round 0 serves the second answer and the cache starts with the first, so each fetch
        // really changes the values.
        server.answer(round % 2 ? first : second);
        ASSERT_TRUE(fetch_server_settings_from(server.base_url()));
    }
    done = true;
    for (auto& reader : readers) reader.join();
    // The readers only count; the result is judged after the joins, when no thread can add to it.
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

TEST_F(ServerSettings, StartUpFetchesOnceAndAppliesTheServerTheme) {
    testing::TempDir appdata;
    testing::ScopedEnv env("APPDATA", appdata.path().string());
    server.answer(R"({"theme": "dark"})");
    ASSERT_TRUE(fetch_server_settings_from(server.base_url()));  // names the server
    const auto before = server.fixture().request_count();

    _init_config_if_needed();
    // One request has to serve both the settings cache and the theme.
    EXPECT_EQ(server.fixture().request_count(), before + 1);
    const auto config = testing::read_whole_file(config_file_path());
    // The text is compared exactly: two spaces of indentation and no newline at the end. The
    // server sent no language, so "ja" is the default.
    EXPECT_EQ(config, "{\n  \"theme\": \"dark\",\n  \"language\": \"ja\"\n}");

    // Unreachable at start-up: one failed fetch, not a second one for the theme.
    server.answer("{}", 500);
    const auto failed_before = server.fixture().request_count();
    _init_config_if_needed();
    EXPECT_EQ(server.fixture().request_count(), failed_before + 1);
    // A failed fetch must leave the saved theme as it was, not reset it.
    EXPECT_EQ(testing::read_whole_file(config_file_path()), config);
}

TEST(WorkArea, SmallAreasAreRefused) {
    // The fields are left, top, width and height. A width of 300 or a height of 239 is refused,
    // while exactly 320 by 240 is accepted.
    EXPECT_FALSE(usable_work_area({0, 0, 300, 800}).has_value());
    EXPECT_FALSE(usable_work_area({0, 0, 800, 239}).has_value());
    const auto area = usable_work_area({10, 20, 320, 240});
    ASSERT_TRUE(area.has_value());
    EXPECT_EQ(area->left, 10);
    EXPECT_EQ(area->height, 240);
}

}  // namespace
}  // namespace jorvo
