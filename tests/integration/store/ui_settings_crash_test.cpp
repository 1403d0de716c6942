// A process killed in the middle of many saves leaves a settings file that holds either the
// value before the interrupted save or the one after it, never a truncated or mixed file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "store/window_settings.h"
#include "temp_dir.h"

// Each round spawns the writer program on the same settings path, reads its acknowledgements
// through a pipe, kills it at a random moment and compares the JSON file with the last
// acknowledged counter. The value found is carried into the next round as a permitted result, so
// the rounds share one directory and depend on their order. At the end a WindowSettings object in
// the test process must load what the last round found.
extern char** environ;

namespace jorvo {
namespace {

struct Writer {
    pid_t pid = -1;
    std::FILE* acks = nullptr;  // one line per finished save
};

// Pid -1 with null acks reports a failed pipe or spawn. Otherwise the caller has to reap the child
// and close the stream.
Writer start_writer(const std::filesystem::path& db_path, long first, long count) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const std::string program = UI_SETTINGS_WRITER;
    const std::string path = db_path.string();
    const std::string first_text = std::to_string(first);
    const std::string count_text = std::to_string(count);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()),
                    const_cast<char*>(first_text.c_str()), const_cast<char*>(count_text.c_str()),
                    nullptr};
    Writer writer;
    const int spawned = posix_spawn(&writer.pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        writer.pid = -1;
        return writer;
    }
    // The parent has closed its own write end by now, so the child's death brings end of file.
    // With that copy open, the drain loop after the kill would block forever.
    writer.acks = ::fdopen(fds[0], "r");
    return writer;
}

// Blocks until a whole line or end of file arrives; nullopt ends both reading loops.
std::optional<long> next_ack(std::FILE* acks) {
    char line[64];
    if (!std::fgets(line, sizeof line, acks)) return std::nullopt;
    return std::strtol(line, nullptr, 10);
}

TEST(UiSettingsCrashSafety, KilledWriterLeavesTheOldOrTheNewValue) {
    testing::TempDir dir;
    const auto db_path = dir / "ui_settings.db";
    const auto json_path = dir / "ui_settings.json";
    const unsigned seed = static_cast<unsigned>(std::random_device{}());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    constexpr int rounds = 20;
    // Gives each round its own range of counters (round 3 starts at 300000), so a value tells
    // which round wrote it.
    constexpr long per_round = 100000;

    std::optional<long> before;  // the value the file held when the round started
    int killed_mid_run = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const long first = round * per_round;
        Writer writer = start_writer(db_path, first, per_round);
        ASSERT_GT(writer.pid, 0);
        ASSERT_NE(writer.acks, nullptr);

        // A draw of 0 kills without waiting for any acknowledgement, so a round can end before its
        // first save does.
        const int wait_for = std::uniform_int_distribution<int>(0, 40)(random);
        std::optional<long> last_ack;
        for (int i = 0; i < wait_for; ++i) {
            const auto ack = next_ack(writer.acks);
            if (!ack) break;
            last_ack = ack;
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(random)));
        ::kill(writer.pid, SIGKILL);
        int status = 0;
        // Once the child is reaped it can write nothing more, so the drain that follows sees every
        // acknowledgement left in the pipe.
        ASSERT_EQ(::waitpid(writer.pid, &status, 0), writer.pid);
        // A writer that finished its run exits normally and is not counted.
        if (WIFSIGNALED(status)) ++killed_mid_run;
        while (const auto ack = next_ack(writer.acks)) last_ack = ack;
        std::fclose(writer.acks);

        // Allowed: the last acknowledged value, or the next one when its rename happened but
        // its acknowledgement did not; before any acknowledgement, the previous round's value
        // or this round's first.
        std::ifstream in(json_path, std::ios::binary);
        ASSERT_TRUE(in.good() || (!before && !last_ack)) << "the settings file vanished";
        if (!in.good()) continue;
        const auto file = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(file.is_discarded()) << "the file is not valid JSON";
        ASSERT_TRUE(file.is_object());
        const auto& payload = file.at("game").at("payload");
        EXPECT_EQ(payload.at("filler").get<std::string>().size(), 64u * 1024u);
        EXPECT_EQ(payload.at("tail"), "終");
        const long value = payload.at("counter").get<long>();
        if (last_ack) {
            // With 300007 acknowledged, 300007 and 300008 pass. 300009 cannot occur, because the
            // writer prints each value before it starts the next save.
            EXPECT_TRUE(value == *last_ack || value == *last_ack + 1)
                << value << " after acknowledged " << *last_ack;
        } else {
            EXPECT_TRUE(value == first || (before && value == *before)) << value;
        }
        before = value;
    }
    EXPECT_GT(killed_mid_run, rounds / 2) << "most writers must die while still saving";

    // The process that starts next reads the surviving value.
    WindowSettings reader(db_path, "game");
    // Fatal, because the next line dereferences the optional, which stays empty if no round left a
    // file.
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(reader.load("payload").value("counter", -1L), *before);
}

}  // namespace
}  // namespace jorvo
