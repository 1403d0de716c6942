#pragma once
// Named logging channels. Every module logs on its own channel; the sinks behind them are
// process-wide: a rotating debug log file and, in the client, a sink that ships records of
// information level and above to the game server in the background.

#include <spdlog/logger.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace jorvo::logging {

// The logger of the named channel, created on first use (from any thread) and attached to the
// shared sinks, including those set up later.
std::shared_ptr<spdlog::logger> channel(const std::string& name);

struct LogSetup {
    std::filesystem::path folder;  // created when missing
    std::string file_name = "jorvo_debug.log";
    std::size_t max_file_bytes = 4u * 1024u * 1024u;
    std::size_t backup_count = 2;
    bool ship_to_server = true;   // attach the server sink (the client; not the server itself)
    bool echo_to_stderr = false;  // also print warnings and errors on standard error
    std::vector<spdlog::sink_ptr> extra_sinks;  // further destinations, at their own levels
};

// The client's set-up: jorvo_debug.log in the data folder, records shipped to the server.
LogSetup client_log_setup();

// Installs the sinks (replacing any installed before). When the folder cannot be created no
// sink is installed, records are dropped and the result is false.
bool setup(const LogSetup& settings);

// After each login: where and under which handle the buffered records go. The first call
// starts the background sender (one batch every 5 seconds).
void configure(const std::string& api_base_url, const std::string& handle,
               const std::string& version);

}  // namespace jorvo::logging
