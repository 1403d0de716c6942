#pragma once
// Ships log records to the game server: records are only appended to a bounded buffer (logging
// never waits for the network); a background thread posts them in batches.

#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace jorvo::logging {

class LogShipper {
  public:
    static constexpr std::size_t MAX_BUFFER = 5000;  // oldest lines dropped beyond this
    static constexpr std::size_t MAX_BATCH = 1000;

    explicit LogShipper(std::chrono::milliseconds interval = std::chrono::seconds(5));
    // Stops the sending thread (after a send in progress, if any).
    ~LogShipper();
    LogShipper(const LogShipper&) = delete;
    LogShipper& operator=(const LogShipper&) = delete;

    void append(std::string line);

    // Sets the address (<api_base_url>/debug/log), the handle ("anon" when empty) and the
    // version; the first call starts the sending thread.
    void configure(const std::string& api_base_url, const std::string& handle,
                   const std::string& version);

    // One pass of the sending thread: posts up to MAX_BATCH of the oldest lines. On failure
    // they go back to the front of the buffer. False when nothing was delivered.
    bool send_once();

    std::size_t buffered() const;
    std::vector<std::string> buffered_lines() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// The process-wide shipper behind the server sink and `configure`.
LogShipper& server_log_shipper();

// Hands each record of information level and above (the level is set by the caller) to a
// shipper.
class ServerLogSink final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    explicit ServerLogSink(LogShipper& shipper);

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}
    void set_pattern_(const std::string&) override {}
    void set_formatter_(std::unique_ptr<spdlog::formatter>) override {}

  private:
    LogShipper& shipper_;
};

}  // namespace jorvo::logging
