#pragma once
// Log records as JSON lines on standard output, for a log collector or the journal: one object
// per record with "time" (UTC, ISO 8601 with milliseconds), "level", "channel" and "message".

#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace jorvo::server {

// One record as its line, without the line end. Secrets in the message are masked.
std::string json_log_line(std::chrono::system_clock::time_point time, std::string_view channel,
                          spdlog::level::level_enum level, std::string_view message);

class JsonLinesSink final : public spdlog::sinks::base_sink<std::mutex> {
  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;
};

}  // namespace jorvo::server
