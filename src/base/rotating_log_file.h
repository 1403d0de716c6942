#pragma once
// A log file that is opened when the first record arrives and rotated by size: when a record
// would make it exceed the limit, "name" becomes "name.1", "name.1" becomes "name.2" and so on,
// and the oldest backup is dropped.

#include <spdlog/sinks/base_sink.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace jorvo::logging {

class RotatingLogFile final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    RotatingLogFile(std::filesystem::path path, std::size_t max_bytes, std::size_t backup_count);
    ~RotatingLogFile() override;
    RotatingLogFile(const RotatingLogFile&) = delete;
    RotatingLogFile& operator=(const RotatingLogFile&) = delete;

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;
    // The record format is fixed; patterns set on the whole logging facility do not apply.
    void set_pattern_(const std::string&) override {}
    void set_formatter_(std::unique_ptr<spdlog::formatter>) override {}

  private:
    bool open();
    void rotate();

    std::filesystem::path path_;
    std::size_t max_bytes_;
    std::size_t backup_count_;
    std::FILE* file_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace jorvo::logging
