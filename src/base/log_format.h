#pragma once
// The record format shared by the log file and the server:
// "2026-08-12 14:03:07,042 [channel] WARNING: message".

#include <spdlog/formatter.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace jorvo::logging {

// DEBUG, INFO, WARNING, ERROR or CRITICAL.
std::string_view level_name(spdlog::level::level_enum level);

// One record without line end, in local time. Secrets in the message are masked, and its
// control characters written as escapes: a message is one line, whatever text from outside it
// carries, so nobody can append lines of their own making to a log.
std::string format_record(std::chrono::system_clock::time_point time, std::string_view channel,
                          spdlog::level::level_enum level, std::string_view message);

// Masks the values of tokens and passwords ("token": "...", token=..., 'password': '...') so
// that no line carries one, whatever a caller passed in.
void redact_secrets(std::string& text);

// Line breaks as \n and \r, other control characters but the tab as \xNN.
void escape_controls(std::string& text);

class RecordFormatter final : public spdlog::formatter {
  public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;
};

}  // namespace jorvo::logging
