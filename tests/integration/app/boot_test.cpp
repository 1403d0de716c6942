// The staged client as a user starts it: the boot log's checkpoints against a reachable server,
// the update gate, and two instances side by side.

#include "app/boot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app_test_support.h"
#include "test_files.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;
using namespace apptest;

// An upper bound, not an expected duration: wait_for_tag returns as soon as the tag appears, so
// only a client that fails to get there uses up the 120 seconds.
constexpr double kStartTimeoutS = 120;

// Runs one staged client against its own APPDATA folder and follows it through the boot log it
// writes there. The destructor ends the process, so a failed ASSERT, which returns from the test
// early, leaves no client running. Declare the TempDir before the client: destruction goes in
// reverse order, so the process is stopped before its folder object goes away.
class StagedClient {
  public:
    explicit StagedClient(const fs::path& appdata) : appdata_(appdata) {}
    ~StagedClient() { stop(); }

    // Needs shared_server, which main sets before the tests run. The client's output goes to a
    // file beside the data folder, so a failed start can be shown in the test message.
    void start() {
        child_ = spawn({std::string(JORVO_STAGE_DIR) + "/jorvo_go"},
                       {{"APPDATA", appdata_.string()},
                        {"JORVO_SERVER_HOST", "127.0.0.1"},
                        {"JORVO_SERVER_PORT", std::to_string(shared_server->port())},
                        {"JORVO_ENV", ""},
                        {"QT_QPA_PLATFORM", "offscreen"},
                        {"SDL_AUDIODRIVER", "dummy"}},
                       appdata_ / "client_output.txt");
    }
    // Resetting child_ lets the destructor follow an explicit stop() without terminating the old
    // pid a second time.
    void stop() {
        if (child_) terminate(child_.pid);
        child_ = {};
    }
    pid_t pid() const { return child_.pid; }

    fs::path data_dir() const { return appdata_ / "JorvoGo"; }
    fs::path boot_log() const { return data_dir() / boot::BOOT_LOG_NAME; }
    // Reads the log afresh on each call, so a polling caller sees lines added since the last one.
    // File order and repeats are kept, which the checkpoint comparison relies on.
    std::vector<std::string> tags() const {
        std::vector<std::string> tags;
        for (const auto& line : read_lines(boot_log())) tags.push_back(boot_tag(line));
        return tags;
    }
    // Polls every 50 ms and compares whole tags, so a tag that merely contains the wanted text
    // does not count. It gives false at the deadline instead of failing, which leaves the caller
    // to choose between EXPECT and ASSERT.
    bool wait_for_tag(const std::string& tag, double timeout_s = kStartTimeoutS) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& t : tags()) {
                if (t == tag) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    fs::path appdata_;
    Spawned child_;
};

// Compared as a whole vector, so a missing, added, repeated or reordered checkpoint fails the
// test. A new checkpoint in the client must be entered here at its place in the start-up order.
const std::vector<std::string> kCheckpoints = {"jorvo_go start",
                                               "qt6-widgets-loaded",
                                               "config-init",
                                               "theme-lang",
                                               "constants",
                                               "elo",
                                               "database",
                                               "rendering",
                                               "network",
                                               "game_logic",
                                               "katago",
                                               "ui_helpers",
                                               "sound",
                                               "login_screen",
                                               "go_board",
                                               "app-imported",
                                               "main-start",
                                               "App() init start (splash stays up)",
                                               "app:init-start",
                                               "app:log-upload-kicked",
                                               "app:db",
                                               "app:login-screen",
                                               "app-constructed (login visible)"};

TEST(BootTest, AStartWithTheServerReachableLogsEveryCheckpointInOrder) {
    testing::TempDir appdata;
    StagedClient client(appdata.path());
    client.start();
    ASSERT_TRUE(client.wait_for_tag("app-constructed (login visible)"))
        << testing::read_whole_file(appdata.path() / "client_output.txt");
    // Stopped before the log is compared, so that it is no longer growing while it is read.
    client.stop();

    EXPECT_EQ(client.tags(), kCheckpoints);
    const auto lines = read_lines(client.boot_log());
    ASSERT_FALSE(lines.empty());
    // The first line must show zero for both the elapsed time and the step. It is searched for as
    // a fragment because the date and time in front of it change with each run.
    EXPECT_NE(lines.front().find(" +   0.00s (d  0.00s) jorvo_go start"), std::string::npos)
        << lines.front();
    // The settings file and the debug log are in the same data folder.
    EXPECT_TRUE(fs::exists(client.data_dir() / "igo_config.json"));
    EXPECT_TRUE(fs::exists(client.data_dir() / "jorvo_debug.log"));
}

// The second client starts before the first is waited for, so the two start-ups overlap. They have
// separate data folders but talk to the same server.
TEST(BootTest, TwoInstancesStartedTogetherBothReachTheLoginWindow) {
    testing::TempDir first_data;
    testing::TempDir second_data;
    StagedClient first(first_data.path());
    StagedClient second(second_data.path());
    first.start();
    second.start();
    EXPECT_TRUE(first.wait_for_tag("app-constructed (login visible)"));
    EXPECT_TRUE(second.wait_for_tag("app-constructed (login visible)"));
}

TEST(BootTest, UpdateLockGate) {
    struct Case {
        const char* name;
        std::string content;
        bool blocks;
        bool lock_stays;
    };
    const double now = boot::now_epoch_seconds();
    // The first two lock times lie one second either side of 300 seconds. The older lock is
    // removed and the client goes on, while text that is not a number neither blocks the start nor
    // gets the file deleted.
    const Case cases[] = {
        {"fresh lock", std::to_string(now - 299.0), true, true},
        {"stale lock", std::to_string(now - 301.0), false, false},
        {"not a number", "soon", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir appdata;
        StagedClient client(appdata.path());
        fs::create_directories(client.data_dir());
        const fs::path lock = client.data_dir() / boot::UPDATE_LOCK_NAME;
        testing::write_whole_file(lock, c.content + "\n");
        client.start();
        if (c.blocks) {
            // A blocked client ends by itself with status 0. Its last tag, "main-start", places
            // the gate after that checkpoint and before the App is built.
            const auto status = wait_for_exit(client.pid(), kStartTimeoutS);
            ASSERT_TRUE(status.has_value());
            EXPECT_EQ(*status, 0);
            const auto tags = client.tags();
            ASSERT_FALSE(tags.empty());
            EXPECT_EQ(tags.back(), "main-start");
        } else {
            EXPECT_TRUE(client.wait_for_tag("app-constructed (login visible)"));
        }
        client.stop();
        EXPECT_EQ(fs::exists(lock), c.lock_stays);
    }
}

TEST(BootLogTest, LineFormatAndLockRules) {
    EXPECT_EQ(boot::format_boot_line("2026-08-12 09:30:00", 0, 0, "jorvo_go start"),
              "2026-08-12 09:30:00 +   0.00s (d  0.00s) jorvo_go start\n");
    // Elapsed time is padded to seven characters and the step to six, both with two decimals:
    // 12.345 becomes "  12.35" and 1.5 becomes "  1.50".
    EXPECT_EQ(boot::format_boot_line("2026-08-12 09:30:01", 12.345, 1.5, "config-init"),
              "2026-08-12 09:30:01 +  12.35s (d  1.50s) config-init\n");

    testing::TempDir folder;
    const fs::path lock = folder.path() / boot::UPDATE_LOCK_NAME;
    // The current time is passed in, so the ages in the table are exact and do not depend on when
    // the test runs.
    const double now = 2'000'000'000.0;
    const std::pair<std::string, bool> cases[] = {
        {" 1999999900.5 \n", true},  // 99.5 seconds old
        {"2000000100", true},        // in the future: fresh
        {"1999999699", false},       // 301 seconds old: stale and deleted
        {"inf", false},
        {"", false},
    };
    for (const auto& [content, blocks] : cases) {
        SCOPED_TRACE(content);
        // Written anew for each case, because a stale lock is deleted by the check itself.
        testing::write_whole_file(lock, content);
        EXPECT_EQ(boot::update_lock_blocks(lock, now), blocks);
    }
    EXPECT_FALSE(boot::update_lock_blocks(folder.path() / "absent.lock", now));
}

}  // namespace
}  // namespace jorvo
