/*
 * Caches a JSON object from disk and loads it again when the file's modification time or size
 * differs from the remembered pair. Reads go through current(), while set() changes one key of
 * that object and passes it to write(), which replaces the file. The mutex guards the cache;
 * write() does not lock it and expects its caller to hold it.
 */
#include "settings/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "logs/server_log.h"

namespace jorvo::server {

namespace fs = std::filesystem;

namespace {

auto& log() {
    static auto channel = server_channel("server.settings");
    return channel;
}

}  // namespace

JsonFile::JsonFile(fs::path path, nlohmann::json defaults, bool private_file)
    : path_(std::move(path)), defaults_(std::move(defaults)), private_file_(private_file) {}

bool JsonFile::ensure_exists() {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    if (fs::exists(path_, ec)) return true;
    return write(defaults_);
}

nlohmann::json JsonFile::current() {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    const auto time = fs::last_write_time(path_, ec);
    const auto size = ec ? 0 : fs::file_size(path_, ec);
    if (ec) {
        // The file is missing or cannot be examined: the last loaded object still serves, or the
        // defaults if nothing was loaded.
        if (!cached_) return defaults_;
        return *cached_;
    }
    if (cached_ && time == cached_time_ && size == cached_size_) return *cached_;

    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    // With exceptions turned off, a syntax error yields a discarded value. Valid JSON such as [1]
    // is refused too, because callers look up keys.
    if (parsed.is_discarded() || !parsed.is_object()) {
        log()->error("{} is not a JSON object; keeping the previous settings", path_.string());
        // Remember the broken version so that it is reported once, not on every request.
        cached_time_ = time;
        cached_size_ = size;
        if (!cached_) cached_ = defaults_;
        return *cached_;
    }
    cached_ = std::move(parsed);
    cached_time_ = time;
    cached_size_ = size;
    return *cached_;
}

bool JsonFile::set(const std::string& key, const nlohmann::json& value) {
    auto object = current();
    std::lock_guard lock(mutex_);
    if (value.is_null()) {
        object.erase(key);
    } else {
        object[key] = value;
    }
    if (!write(object)) return false;
    // Dropping the cache forces the next current() to read the file, even if its new time and size
    // match the remembered ones.
    cached_.reset();
    return true;
}

bool JsonFile::write(const nlohmann::json& object) {
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    const auto temporary = path_.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          private_file_ ? 0600 : 0644);
    if (fd < 0) {
        log()->error("Cannot write {}", temporary);
        return false;
    }
    const std::string text =
        object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        // A write may accept only part of the text, so the loop goes on from the first unwritten
        // byte.
        const auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    const bool complete = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!complete) {
        log()->error("Cannot write {}", temporary);
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, path_, ec);
    if (ec) {
        log()->error("Cannot replace {}: {}", path_.string(), ec.message());
        return false;
    }
    return true;
}

}  // namespace jorvo::server
