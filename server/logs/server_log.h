#pragma once
// The server's logging channels: the shared channels of the base layer, at the level the
// server runs with (information by default, so that every request leaves a line).

#include <spdlog/logger.h>

#include <filesystem>
#include <memory>
#include <string>

namespace jorvo::server {

std::shared_ptr<spdlog::logger> server_channel(const std::string& name);

// Sends every channel to "jorvo_server.log" (rotating) in `folder`, with warnings and errors
// also on standard error; false when the folder cannot be made (records are then dropped).
// With `json_lines`, every record also goes to standard output as a JSON line (see
// json_lines_sink.h), and nothing is echoed on standard error, where a journal would take each
// warning twice.
bool start_server_logging(const std::filesystem::path& folder, bool json_lines = false);

// Applies to channels already made and to those made later.
void set_server_log_level(spdlog::level::level_enum level);

}  // namespace jorvo::server
