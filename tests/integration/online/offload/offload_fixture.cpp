/*
 * Prepares the engine speed the App is to find and watches the server's log, both through files.
 * Keep the speed before opening the App that should report it.
 */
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
    // The entry is keyed to this executable, so the path has to be the one the App will run.
    ASSERT_TRUE(
        write_capability_cache(App::_kata_cap_path(), kata_vps, engine_executable_key(exe)));
}

bool ServerRobotTest::server_logged(const std::string& handle, const std::string& text) {
    return QTest::qWaitFor(
        [&] {
            // Each poll reads from the top, so a matching line logged before the call counts too.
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
    return engine_children("analysis");
}

}  // namespace jorvo::online
