/*
 * Reads optional download settings from a JSON configuration file, overlaying usable values on the
 * defaults of NetworkDownloadSettings. Each key is judged separately, so a missing or mistyped one
 * leaves its own default in place without affecting the others.
 */
#include "base/network_settings.h"

#include <algorithm>
#include <cctype>

#include "base/config.h"
#include "base/json_file.h"

namespace jorvo {

namespace {

// Returns an empty string for a missing key, a non-string value or blank text, so callers need a
// single check.
std::string trimmed_text(const nlohmann::ordered_json& config, const char* key) {
    auto it = config.find(key);
    if (it == config.end() || !it->is_string()) return {};
    const std::string& text = it->get_ref<const std::string&>();
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

NetworkDownloadSettings read_network_download_settings(const std::filesystem::path& config_file) {
    NetworkDownloadSettings settings;
    const auto config = read_json_object(config_file);
    if (!config) return settings;
    if (std::string url = trimmed_text(*config, "network_download_url"); !url.empty()) {
        settings.url = std::move(url);
    }
    if (std::string sha = trimmed_text(*config, "network_sha256"); !sha.empty()) {
        // Lower case gives the hash one spelling, whichever case the file uses.
        for (char& c : sha) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        settings.sha256 = std::move(sha);
    }
    auto max = config->find("network_max_mb");
    if (max != config->end() && max->is_number_integer() && max->get<long long>() > 0) {
        // A number too large to mean anything is read as a terabyte.
        const auto mb = std::min<long long>(max->get<long long>(), 1024 * 1024);
        // Widened before multiplying: the cap of 1048576 megabytes gives 2^40 bytes, beyond 32
        // bits.
        settings.max_bytes = static_cast<std::uint64_t>(mb) * 1024 * 1024;
    }
    return settings;
}

NetworkDownloadSettings network_download_settings() {
    return read_network_download_settings(config_file_path());
}

}  // namespace jorvo
