#include "base/rotating_log_file.h"

#include <system_error>

#include "base/log_format.h"

namespace jorvo::logging {

namespace fs = std::filesystem;

RotatingLogFile::RotatingLogFile(fs::path path, std::size_t max_bytes, std::size_t backup_count)
    : path_(std::move(path)), max_bytes_(max_bytes), backup_count_(backup_count) {
    formatter_ = std::make_unique<RecordFormatter>();
}

RotatingLogFile::~RotatingLogFile() {
    if (file_) std::fclose(file_);
}

bool RotatingLogFile::open() {
    if (file_) return true;
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) return false;
    std::fseek(file_, 0, SEEK_END);
    const long position = std::ftell(file_);
    size_ = position > 0 ? static_cast<std::size_t>(position) : 0;
    return true;
}

void RotatingLogFile::rotate() {
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    const auto backup = [this](std::size_t index) {
        return fs::path(path_.string() + "." + std::to_string(index));
    };
    if (backup_count_ == 0) {
        fs::remove(path_, ec);
        return;
    }
    fs::remove(backup(backup_count_), ec);
    for (std::size_t i = backup_count_ - 1; i >= 1; --i) {
        if (fs::exists(backup(i), ec)) fs::rename(backup(i), backup(i + 1), ec);
    }
    fs::rename(path_, backup(1), ec);
    // A file that cannot be renamed (held elsewhere) keeps growing rather than losing records.
}

void RotatingLogFile::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    if (!open()) return;  // records are dropped while the file cannot be opened
    if (size_ > 0 && size_ + formatted.size() > max_bytes_) {
        rotate();
        if (!open()) return;
    }
    const std::size_t written = std::fwrite(formatted.data(), 1, formatted.size(), file_);
    size_ += written;
    // Every record reaches the file at once, so a crash loses nothing already logged.
    std::fflush(file_);
}

void RotatingLogFile::flush_() {
    if (file_) std::fflush(file_);
}

}  // namespace jorvo::logging
