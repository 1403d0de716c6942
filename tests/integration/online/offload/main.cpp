// The online fixture's server with one AI robot, which the App's user gets offloaded once the
// App reported its engine's speed, and one robot account that plays through the App. The
// robot's human-like pause is cut short: the tests wait for moves, not for a person.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "offload_fixture.h"
#include "online_main.h"
#include "robot_fixture.h"

int main(int argc, char** argv) {
    setenv("JORVO_OFFLOAD_PAUSE_MS", "0-50", 1);
    return jorvo::online::run_online_tests(argc, argv, [](jorvo::test::ServerProcess& server) {
        for (const char* handle : {jorvo::online::kRobot, jorvo::online::kRobotAccount}) {
            const auto made = server.admin(
                {"create-user", handle, "--robot", "--elo", "1500", "--email", "robot@example.com"},
                std::string(jorvo::online::kPassword) + "\n");
            if (made.exit_code != 0) {
                std::fprintf(stderr, "the robot account %s was not made: %s\n", handle,
                             made.output.c_str());
                return false;
            }
        }
        std::ofstream(server.data_dir() / "settings.json") << R"({"offer_timeout_sec": 600})";
        // The lowest strength: the default engine answers at once. Any reported speed offloads.
        const nlohmann::json config = {
            {"grace_sec", 60},
            {"robot_challenge_interval_sec", 1},
            {"robots", {{jorvo::online::kRobot, {{"visits", 1}}}}},
            {"robot_accounts", {{jorvo::online::kRobotAccount, {{"visits", 1}}}}},
            {"offload_min_kata_vps", 0.001},
            {"offload_ready_sec", 300},
            {"offload_move_sec", 300}};
        std::ofstream(server.data_dir() / "server_config.json") << config.dump();
        return true;
    });
}
