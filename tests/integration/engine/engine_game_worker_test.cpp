// The serial worker of a robot game's engine: commands in the order they were posted, and a
// close that ends a command the engine never answers and leaves no engine behind, also one that
// a job was starting as the worker closed.

#include "engine/engine_game_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/katago_gtp.h"
#include "engine_test_support.h"

namespace jorvo {
namespace {

using namespace std::chrono_literals;
using testing::EngineSandbox;

// Generous: only an engine that is never stopped makes these waits run out.
constexpr auto kLong = 30s;

TEST(EngineGameWorker, RunsJobsInOrderAndCloseEndsACommandTheEngineNeverAnswers) {
    EngineSandbox box;
    box.install_fake_engine("ignore genmove");
    auto engine = std::make_shared<KataGoGTP>(1, "", 1e8, std::nullopt, box.env());
    EngineGameWorker worker(engine);

    std::mutex mutex;
    std::vector<std::string> answers;
    std::promise<std::optional<std::string>> genmove;
    worker.post([](KataGoGTP& e) { e.start(); });
    for (const char* command : {"boardsize 19", "komi 6.5", "play B D4"}) {
        worker.post([&, command](KataGoGTP& e) {
            const auto answer = e.send_command(command, 30);
            std::lock_guard lock(mutex);
            answers.push_back(std::string(command) + " " + answer.value_or("none"));
        });
    }
    std::promise<void> reached;
    // Without a limit, only the engine's end lets this command return.
    worker.post([&](KataGoGTP& e) {
        reached.set_value();
        genmove.set_value(e.send_command("genmove W"));
    });
    worker.post([&](KataGoGTP&) { ADD_FAILURE() << "a job posted before the close ran after it"; });
    auto result = genmove.get_future();
    ASSERT_EQ(reached.get_future().wait_for(kLong), std::future_status::ready);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(answers, (std::vector<std::string>{"boardsize 19 = ok", "komi 6.5 = ok",
                                                     "play B D4 = ok"}));
    }

    // Closed once the engine has read the command: a "quit" written before it would be read and
    // answered first, and that answer taken for the command's.
    const auto read_by = std::chrono::steady_clock::now() + kLong;
    while (!std::filesystem::exists(box.engine_dir() / "ignoring") &&
           std::chrono::steady_clock::now() < read_by) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(std::filesystem::exists(box.engine_dir() / "ignoring"));
    worker.close();
    ASSERT_EQ(result.wait_for(kLong), std::future_status::ready) << "the command never ended";
    EXPECT_FALSE(result.get());
    worker.post([](KataGoGTP&) { ADD_FAILURE() << "a job ran after the close"; });
    EXPECT_TRUE(worker.closed());
}

TEST(EngineGameWorker, AnEngineStartedWhileTheWorkerClosesIsStoppedToo) {
    EngineSandbox box;
    box.install_fake_engine("canned");
    auto engine = std::make_shared<KataGoGTP>(1, "", 1e8, std::nullopt, box.env());
    std::promise<void> running;
    std::promise<void> closing;
    std::promise<int> started;
    {
        EngineGameWorker worker(engine);
        worker.post([&](KataGoGTP& e) {
            // The owner closes the worker while this job is about to start the engine.
            running.set_value();
            closing.get_future().wait();
            e.start();
            started.set_value(1);
        });
        ASSERT_EQ(running.get_future().wait_for(kLong), std::future_status::ready);
        worker.close();
        closing.set_value();
    }
    auto done = started.get_future();
    ASSERT_EQ(done.wait_for(kLong), std::future_status::ready);
    // Once the job is over, the worker stops what it started.
    for (int i = 0; i < 300 && engine->send_command("name", 1); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(engine->send_command("name", 1)) << "the engine outlived its closed worker";
}

}  // namespace
}  // namespace jorvo
