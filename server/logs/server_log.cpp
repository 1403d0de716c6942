/*
 * Keeps the server's loggers at one shared level. server_channel fetches a logger from the base
 * layer, gives it current_level and records it in made, which set_server_log_level later walks to
 * change those already handed out. made_mutex guards the list; the level is an atomic and is read
 * without it.
 */
#include "logs/server_log.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "logs/json_lines_sink.h"

namespace jorvo::server {

namespace {

std::atomic<int> current_level{spdlog::level::info};
std::mutex made_mutex;
std::vector<std::shared_ptr<spdlog::logger>> made;

}  // namespace

std::shared_ptr<spdlog::logger> server_channel(const std::string& name) {
    auto logger = logging::channel(name);
    logger->set_level(static_cast<spdlog::level::level_enum>(current_level.load()));
    std::lock_guard lock(made_mutex);
    bool known = false;
    // A logger already listed is not added again, so repeated requests do not grow the list.
    for (const auto& existing : made) known = known || existing == logger;
    if (!known) made.push_back(logger);
    return logger;
}

bool start_server_logging(const std::filesystem::path& folder, bool json_lines) {
    logging::LogSetup setup;
    setup.folder = folder;
    setup.file_name = "jorvo_server.log";
    setup.max_file_bytes = 16u * 1024u * 1024u;
    setup.backup_count = 5;
    setup.ship_to_server = false;
    setup.echo_to_stderr = !json_lines;
    if (json_lines) setup.extra_sinks.push_back(std::make_shared<JsonLinesSink>());
    return logging::setup(setup);
}

void set_server_log_level(spdlog::level::level_enum level) {
    current_level = level;
    std::lock_guard lock(made_mutex);
    for (const auto& logger : made) logger->set_level(level);
}

}  // namespace jorvo::server
