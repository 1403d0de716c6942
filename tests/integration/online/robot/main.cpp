// The online fixture's server, with one AI robot that challenges every idle user who wants robot
// games a second after the user became free.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/background_work.h"
#include "online_fixture.h"
#include "robot_fixture.h"
#include "server_process.h"
#include "tcp_forwarder.h"
#include "test_files.h"
#include "ui/resource_paths.h"

namespace jorvo::online {
test::ServerProcess* shared_server = nullptr;
test::TcpForwarder* forwarder = nullptr;
}  // namespace jorvo::online

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static jorvo::testing::TempDir data;
    setenv("APPDATA", data.path().c_str(), 1);
    unsetenv("JORVO_ENV");

    const bool listing = ::testing::GTEST_FLAG(list_tests);
    static jorvo::test::ServerProcess server;
    if (!listing) {
        // The robot's account exists before the server reads its robots.
        const auto made = server.admin({"create-user", jorvo::online::kRobot, "--robot", "--elo",
                                        "1500", "--email", "robot@example.com"},
                                       "robot-password\n");
        if (made.exit_code != 0) {
            std::fprintf(stderr, "the robot account was not made: %s\n", made.output.c_str());
            return 1;
        }
        std::ofstream(server.data_dir() / "settings.json") << R"({"offer_timeout_sec": 600})";
        // The lowest strength: the default engine answers at once.
        const nlohmann::json config = {{"grace_sec", 60},
                                       {"robot_challenge_interval_sec", 1},
                                       {"robots", {{jorvo::online::kRobot, {{"visits", 1}}}}}};
        std::ofstream(server.data_dir() / "server_config.json") << config.dump();
        if (!server.start()) {
            std::fprintf(stderr, "the staged game server did not start (%s)\n",
                         jorvo::test::server_binary().c_str());
            return 1;
        }
    }
    jorvo::online::shared_server = &server;
    static jorvo::test::TcpForwarder relay(server.port());
    if (!listing && relay.port() == 0) {
        std::fprintf(stderr, "the forwarder could not listen\n");
        return 1;
    }
    jorvo::online::forwarder = &relay;
    setenv("JORVO_SERVER_HOST", "127.0.0.1", 1);
    setenv("JORVO_SERVER_PORT", std::to_string(relay.port()).c_str(), 1);
    jorvo::set_ui_install_dir(JORVO_STAGE_DIR);
    QApplication app(argc, argv);
    return jorvo::end_after_background_work(RUN_ALL_TESTS(), std::chrono::seconds(60));
}
