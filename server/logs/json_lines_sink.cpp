/*
 * Turns a log record into one compact JSON line and writes it to standard output. sink_it_ hands
 * the record's time, channel, level and text to json_log_line, adds the line end and flushes.
 * spdlog's base_sink calls both sink methods with its mutex held, so lines from several threads do
 * not mix.
 */
#include "logs/json_lines_sink.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/log_format.h"

namespace jorvo::server {

std::string json_log_line(std::chrono::system_clock::time_point time, std::string_view channel,
                          spdlog::level::level_enum level, std::string_view message) {
    // The part below a second: 61234 ms gives 234, padded to three digits below.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() %
        1000;
    std::string text(message);
    // Masking works on the plain text, before JSON escaping could alter what a secret looks like.
    logging::redact_secrets(text);
    const auto level_text = spdlog::level::to_string_view(level);
    const nlohmann::json record = {
        {"time", fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z",
                             std::chrono::floor<std::chrono::seconds>(time), millis)},
        {"level", std::string(level_text.data(), level_text.size())},
        {"channel", std::string(channel)},
        {"message", std::move(text)}};
    // A message with broken UTF-8 still makes a line rather than an exception.
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonLinesSink::sink_it_(const spdlog::details::log_msg& msg) {
    auto line =
        json_log_line(msg.time, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                      msg.level, std::string_view(msg.payload.data(), msg.payload.size()));
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void JsonLinesSink::flush_() {
    std::fflush(stdout);
}

}  // namespace jorvo::server
