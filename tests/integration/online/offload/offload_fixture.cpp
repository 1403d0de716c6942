#include "offload_fixture.h"

#include <unistd.h>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/kata_capability.h"

namespace jorvo::online {

namespace fs = std::filesystem;

void ServerRobotTest::keep_engine_speed(double kata_vps, const fs::path& engine_dir) {
    const fs::path exe =
        (engine_dir.empty() ? fs::path(JORVO_STAGE_DIR) / "katago" : engine_dir) / "katago";
    ASSERT_TRUE(
        write_capability_cache(App::_kata_cap_path(), kata_vps, engine_executable_key(exe)));
}

bool ServerRobotTest::server_logged(const std::string& handle, const std::string& text) {
    return QTest::qWaitFor(
        [&] {
            std::ifstream in(shared_server->data_dir() / "logs" / "jorvo_server.log");
            for (std::string line; std::getline(in, line);) {
                if (line.find(handle) != std::string::npos &&
                    line.find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        kWaitMs);
}

int analysis_engine_children() {
    int found = 0;
    const std::string me = std::to_string(getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
        // pid (comm) state ppid ...
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid != me || state == "Z") continue;
        std::ifstream cmd_file(entry.path() / "cmdline");
        std::string cmdline((std::istreambuf_iterator<char>(cmd_file)), {});
        if (cmdline.find("katago") != std::string::npos &&
            cmdline.find(std::string("analysis") + '\0') != std::string::npos) {
            ++found;
        }
    }
    return found;
}

}  // namespace jorvo::online
