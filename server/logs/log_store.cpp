#include "logs/log_store.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <fstream>

#include "accounts/crypto.h"
#include "logs/server_log.h"

namespace jorvo::server {

namespace fs = std::filesystem;

namespace {

auto& log() {
    static auto channel = server_channel("server.logs");
    return channel;
}

const std::array<const char*, 5> kLabels = {"jorvo_debug.log", "jorvo_update_log.txt",
                                            "jorvo_update_batch.log", "jorvo_katago_log.txt",
                                            "jorvo_katago_gtp_log.txt"};

std::string escape_controls(const std::string& line) {
    std::string out;
    out.reserve(std::min(line.size(), kMaxLogLineBytes));
    for (unsigned char c : line) {
        if (out.size() >= kMaxLogLineBytes) break;
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 && c != '\t') {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

}  // namespace

bool is_allowed_log_label(const std::string& label) {
    return std::any_of(kLabels.begin(), kLabels.end(),
                       [&](const char* allowed) { return label == allowed; });
}

std::optional<std::string> folder_name_for_handle(const std::string& handle) {
    if (handle.empty() || handle.size() > kMaxLogHandleBytes) return std::nullopt;
    static const char* hex = "0123456789ABCDEF";
    std::string name;
    for (unsigned char c : handle) {
        if (std::isalnum(c) || c == '-' || c == '_') {
            name.push_back(static_cast<char>(c));
        } else {
            name.push_back('%');
            name.push_back(hex[c >> 4]);
            name.push_back(hex[c & 15]);
        }
    }
    return name;
}

LogStore::LogStore(fs::path root, std::function<std::uint64_t()> quota_bytes)
    : root_(std::move(root)), quota_bytes_(std::move(quota_bytes)) {}

void LogStore::rotate_if_needed(const fs::path& file, std::uintmax_t incoming) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size + incoming <= kClientDebugLogBytes) return;
    const auto first = fs::path(file.string() + ".1");
    const auto second = fs::path(file.string() + ".2");
    fs::remove(second, ec);
    fs::rename(first, second, ec);
    fs::rename(file, first, ec);
}

bool LogStore::append_batch(const std::string& handle, const std::string& version,
                            const std::vector<std::string>& lines) {
    auto folder_name = folder_name_for_handle(handle);
    if (!folder_name) return false;
    std::string text;
    const auto prefix = "[" + escape_controls(version.substr(0, kMaxLogVersionBytes)) + "] ";
    for (std::size_t i = 0; i < lines.size() && i < kMaxBatchLines; ++i) {
        text += prefix + escape_controls(lines[i]) + "\n";
    }
    std::lock_guard lock(mutex_);
    std::error_code ec;
    const auto folder = root_ / *folder_name;
    fs::create_directories(folder, ec);
    const auto file = folder / "debug.log";
    rotate_if_needed(file, text.size());
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << text;
    out.flush();
    if (!out) {
        log()->error("Cannot append to {}", file.string());
        return false;
    }
    enforce_quota();
    return true;
}

void LogStore::keep_newest_uploads(const fs::path& folder, const std::string& label) {
    std::vector<fs::path> uploads;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const auto name = entry.path().filename().string();
        if (name.size() > label.size() && name.ends_with("_" + label)) {
            uploads.push_back(entry.path());
        }
    }
    if (uploads.size() <= static_cast<std::size_t>(kUploadsKeptPerLabel)) return;
    // Names start with the time of upload, so name order is age order.
    std::sort(uploads.begin(), uploads.end());
    for (std::size_t i = 0; i + kUploadsKeptPerLabel < uploads.size(); ++i) {
        fs::remove(uploads[i], ec);
    }
}

bool LogStore::store_file(const std::string& handle, const std::string& label,
                          const std::string& bytes) {
    auto folder_name = folder_name_for_handle(handle);
    if (!folder_name || !is_allowed_log_label(label) || bytes.size() > kMaxUploadedLogBytes) {
        return false;
    }
    std::lock_guard lock(mutex_);
    std::error_code ec;
    const auto folder = root_ / *folder_name / "uploads";
    fs::create_directories(folder, ec);
    const auto name = timestamp() + "-" + random_hex(4) + "_" + label;
    const auto file = folder / name;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            log()->error("Cannot write {}", file.string());
            fs::remove(file, ec);
            return false;
        }
    }
    keep_newest_uploads(folder, label);
    enforce_quota();
    return true;
}

void LogStore::enforce_quota() {
    const auto quota = quota_bytes_ ? quota_bytes_() : 0;
    if (quota == 0) return;
    struct Item {
        fs::path path;
        fs::file_time_type time;
        std::uintmax_t size;
    };
    std::vector<Item> files;
    std::uintmax_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto size = it->file_size(ec);
        if (ec) continue;
        files.push_back({it->path(), it->last_write_time(ec), size});
        total += size;
    }
    if (total <= quota) return;
    std::sort(files.begin(), files.end(),
              [](const Item& a, const Item& b) { return a.time < b.time; });
    for (const auto& item : files) {
        if (total <= quota) break;
        if (fs::remove(item.path, ec)) total -= item.size;
    }
    log()->warn("Client logs over their quota; oldest files removed");
}

}  // namespace jorvo::server
