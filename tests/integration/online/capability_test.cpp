// The engine's speed reaches the game server: the App logged in measures the staged default
// engine with its benchmark, keeps the figure and reports it on every connection, a reconnection
// while the benchmark runs starts no second one, and a benchmark still running when the App
// closes does not hold up the end of the program.

#include <spdlog/sinks/ringbuffer_sink.h>

#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/background_work.h"
#include "base/log.h"
#include "engine/engine_environment.h"
#include "engine/kata_capability.h"
#include "engine/katago_files.h"
#include "online_fixture.h"
#include "test_files.h"

namespace jorvo::online {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The App's engine folder for one test, put back afterwards.
class EngineFolder {
  public:
    EngineFolder() : previous_(engine_environment()) {
        EngineEnvironment env = previous_;
        env.engine_dir = dir_.path() / "katago";
        fs::create_directories(env.engine_dir);
        set_engine_environment(env);
        fs::remove(App::_kata_cap_path());
    }
    ~EngineFolder() {
        set_engine_environment(previous_);
        fs::remove(App::_kata_cap_path());
    }
    fs::path path() const { return dir_.path() / "katago"; }

  private:
    jorvo::testing::TempDir dir_;
    EngineEnvironment previous_;
};

// What the App's capability channel says while it lives.
class AppSays {
  public:
    AppSays() { logging::channel("app.capability")->sinks().push_back(sink_); }
    ~AppSays() {
        auto& sinks = logging::channel("app.capability")->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    int said(const std::string& text) const {
        const auto lines = sink_->last_formatted();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
            return line.find(text) != std::string::npos;
        }));
    }

  private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
};

// Lines of the server's log that name the handle and a reported speed.
std::vector<std::string> capability_lines(const std::string& handle) {
    std::ifstream in(shared_server->data_dir() / "logs" / "jorvo_server.log");
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);) {
        if (line.find(handle) != std::string::npos && line.find("kata_vps") != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

bool server_heard(const std::string& handle, const std::string& figure, int limit_ms) {
    return QTest::qWaitFor(
        [&] {
            for (const auto& line : capability_lines(handle)) {
                if (line.find(figure) != std::string::npos) return true;
            }
            return false;
        },
        limit_ms);
}

using CapabilityTest = OnlineTest;

TEST_F(CapabilityTest, TheStagedEngineIsMeasuredOnceAndReportedOnEveryConnection) {
    EngineFolder engine;
    for (const char* file : {"katago", "model.bin"}) {
        fs::copy_file(fs::path(JORVO_STAGE_DIR) / "katago" / file, engine.path() / file);
    }
    ASSERT_TRUE(write_minimal_gtp_config(engine.path() / "default_gtp.cfg", nullptr));
    const std::string key = engine_executable_key(engine.path() / "katago");

    const std::string handle = fresh_handle("speedy");
    make_account(handle, 1500);
    AppSays app_says;
    open_app(handle);
    // The benchmark searches ten positions with GNU Go: seconds to a minute on a busy machine.
    std::optional<double> kept;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (kept = read_capability_cache(App::_kata_cap_path(), key)).has_value(); },
        300000))
        << "the App kept no speed for the staged engine";
    EXPECT_GT(*kept, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_says.said("Engine speed reported"); }, kWaitMs))
        << "the App measured the engine but sent nothing";
    ASSERT_TRUE(server_heard(handle, "kata_vps", kWaitMs))
        << "the server's log names no speed reported by " << handle
        << " (the server did not log the client_capability it stored)";

    // The next connection takes the kept figure: no benchmark, and the server hears it at once.
    close_app();
    ASSERT_TRUE(write_capability_cache(App::_kata_cap_path(), 4242.5, key));
    open_app(handle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_says.said("4242.5 visits/s") == 1; }, kWaitMs))
        << "the second connection did not send the kept figure";
    ASSERT_TRUE(server_heard(handle, "4242.5", kWaitMs))
        << "the second connection did not report the kept figure";

    // A connection renewed after a loss is a new connection to the server: it hears it again.
    const auto heard_before = capability_lines(handle).size();
    ASSERT_GE(forwarder->drop_all(), 1) << "the App had no connection to cut";
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_says.said("4242.5 visits/s") == 2; }, kWaitMs))
        << "the renewed connection did not send the figure";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return capability_lines(handle).size() > heard_before; }, kWaitMs))
        << "the renewed connection did not report the figure";
}

TEST_F(CapabilityTest, ABenchmarkRunningAtCloseEndsWithTheApp) {
    EngineFolder engine;
    // An engine whose benchmark would take half an hour (a first tuning of a real one can).
    const auto paths = katago_paths(engine.path());
    std::ofstream(paths.exe) << "#!/bin/sh\necho started > started.txt\nexec sleep 1800\n";
    fs::permissions(paths.exe, fs::perms::owner_all);
    std::ofstream(paths.model) << "model";
    ASSERT_TRUE(write_minimal_gtp_config(paths.gtp_config, nullptr));

    const std::string handle = fresh_handle("closing");
    make_account(handle, 1500);
    open_app(handle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(engine.path() / "started.txt"); }, kWaitMs))
        << "the App never started the benchmark";
    close_app();
    EXPECT_TRUE(wait_for_background_work(30s)) << "the benchmark outlived the closed App";
    EXPECT_FALSE(fs::exists(App::_kata_cap_path()));
}

TEST_F(CapabilityTest, AReconnectionDuringTheBenchmarkStartsNoSecondOne) {
    EngineFolder engine;
    // An engine whose benchmark (a first tuning of a real one takes minutes) counts its starts
    // and ends when the test lets it.
    const auto paths = katago_paths(engine.path());
    std::ofstream(paths.exe) << "#!/bin/sh\necho started >> starts.txt\n"
                                "while [ ! -f finish ]; do sleep 0.05; done\n"
                                "echo 'visits/s = 512.5'\n";
    fs::permissions(paths.exe, fs::perms::owner_all);
    std::ofstream(paths.model) << "model";
    ASSERT_TRUE(write_minimal_gtp_config(paths.gtp_config, nullptr));
    const auto starts = [&] {
        std::ifstream in(engine.path() / "starts.txt");
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    };

    const std::string handle = fresh_handle("patient");
    make_account(handle, 1500);
    AppSays app_says;
    open_app(handle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts() == 1; }, kWaitMs))
        << "the App never started the benchmark";
    ASSERT_GE(forwarder->drop_all(), 1) << "the App had no connection to cut";
    // The renewed connection asks for the speed: it waits for the running benchmark, or starts
    // a second one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app_says.said("being measured already") == 1 || starts() > 1; }, kWaitMs))
        << "the renewed connection did not ask for the speed";
    EXPECT_EQ(starts(), 1) << "a second benchmark started beside the first";
    std::ofstream(engine.path() / "finish") << "go";
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_says.said("512.5 visits/s") == 1; }, kWaitMs))
        << "the benchmark's figure was not sent";
    EXPECT_TRUE(server_heard(handle, "512.5", kWaitMs));
    EXPECT_EQ(starts(), 1);
}

}  // namespace
}  // namespace jorvo::online
