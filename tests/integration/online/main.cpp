#include <fstream>

#include "online_main.h"

int main(int argc, char** argv) {
    return jorvo::online::run_online_tests(argc, argv, [](jorvo::test::ServerProcess& server) {
        // Offers stay up for the whole of a slow test; the seat of a player who went away is
        // kept long enough for a reconnection unless a test shortens it.
        std::ofstream(server.data_dir() / "settings.json") << R"({"offer_timeout_sec": 600})";
        std::ofstream(server.data_dir() / "server_config.json") << R"({"grace_sec": 60})";
        return true;
    });
}
