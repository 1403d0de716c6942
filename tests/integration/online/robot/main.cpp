// The online fixture's server, with one AI robot that challenges every idle user who wants robot
// games a second after the user became free.

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "online_main.h"
#include "robot_fixture.h"

int main(int argc, char** argv) {
    return jorvo::online::run_online_tests(argc, argv, [](jorvo::test::ServerProcess& server) {
        // The robot's account exists before the server reads its robots.
        const auto made = server.admin({"create-user", jorvo::online::kRobot, "--robot", "--elo",
                                        "1500", "--email", "robot@example.com"},
                                       "robot-password\n");
        if (made.exit_code != 0) {
            std::fprintf(stderr, "the robot account was not made: %s\n", made.output.c_str());
            return false;
        }
        std::ofstream(server.data_dir() / "settings.json") << R"({"offer_timeout_sec": 600})";
        // The lowest strength: the default engine answers at once.
        const nlohmann::json config = {{"grace_sec", 60},
                                       {"robot_challenge_interval_sec", 1},
                                       {"robots", {{jorvo::online::kRobot, {{"visits", 1}}}}}};
        std::ofstream(server.data_dir() / "server_config.json") << config.dump();
        return true;
    });
}
