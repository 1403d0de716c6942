#pragma once
// A JSON object kept in a file that an administrator may edit while the server runs: read again
// whenever the file changes, the last good copy kept while it does not parse, and written
// atomically (temporary file, then rename).

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace jorvo::server {

class JsonFile {
  public:
    // `private_file`: created readable by the owner only (it may hold credentials).
    JsonFile(std::filesystem::path path, nlohmann::json defaults, bool private_file);

    // Writes the defaults when the file does not exist; false (logged) when that fails.
    bool ensure_exists();

    // The current object; the defaults when the file never parsed.
    nlohmann::json current();

    // Sets (or, with a null value, removes) one key and writes the file.
    bool set(const std::string& key, const nlohmann::json& value);

    const std::filesystem::path& path() const { return path_; }

  private:
    bool write(const nlohmann::json& object);

    std::filesystem::path path_;
    nlohmann::json defaults_;
    bool private_file_;
    std::mutex mutex_;
    std::optional<nlohmann::json> cached_;
    std::filesystem::file_time_type cached_time_{};
    std::uintmax_t cached_size_ = 0;
};

}  // namespace jorvo::server
