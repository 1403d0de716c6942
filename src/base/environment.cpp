#include "base/environment.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

#include "base/json_file.h"
#include "base/paths.h"

namespace jorvo {

namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string_view text) {
    const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<int> parse_port(const std::string& text) {
    const std::string digits = trimmed(text);
    int port = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) {
        return std::nullopt;
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

std::string config_string(const std::optional<nlohmann::ordered_json>& config, const char* key) {
    if (!config) return {};
    auto it = config->find(key);
    if (it == config->end() || !it->is_string()) return {};
    return trimmed(it->get<std::string>());
}

// An IPv6 literal needs brackets inside a URL.
std::string url_host(const std::string& host) {
    if (host.find(':') != std::string::npos && !host.starts_with('[')) return "[" + host + "]";
    return host;
}

}  // namespace

std::string env_name(Environment env) {
    return env == Environment::Staging ? "staging" : "production";
}

Environment detect_env(const std::optional<std::string>& jorvo_env, const fs::path& exe_dir) {
    if (jorvo_env) {
        const std::string value = lower(trimmed(*jorvo_env));
        if (value == "production") return Environment::Production;
        if (value == "staging") return Environment::Staging;
    }
    std::error_code ec;
    return fs::exists(exe_dir / "staging.flag", ec) ? Environment::Staging
                                                    : Environment::Production;
}

Environment _detect_env() {
    const char* value = std::getenv("JORVO_ENV");
    return detect_env(value ? std::optional<std::string>(value) : std::nullopt, executable_dir());
}

ServerAddress read_server_address(const fs::path& config_file) {
    const auto config = read_json_object(config_file);
    ServerAddress address;
    std::string host = trimmed(env_value("JORVO_SERVER_HOST"));
    if (host.empty()) host = config_string(config, "server_host");
    if (!host.empty()) address.host = host;
    address.port_override = parse_port(env_value("JORVO_SERVER_PORT"));
    address.update_site = std::getenv("JORVO_UPDATE_SITE") ? trimmed(env_value("JORVO_UPDATE_SITE"))
                                                           : config_string(config, "update_site");
    while (address.update_site.ends_with('/')) address.update_site.pop_back();
    return address;
}

EnvSettings make_env_settings(Environment env, const ServerAddress& address) {
    const bool staging = env == Environment::Staging;
    const int port = address.port_override.value_or(staging ? 8001 : 8000);
    const std::string authority = url_host(address.host) + ":" + std::to_string(port);

    EnvSettings settings;
    settings.env = env;
    settings.app_name = staging ? "瑞盤 Jorvo GO（テスト）" : "瑞盤 Jorvo GO";
    settings.cloud_server_url = "ws://" + authority;
    settings.api_base_url = "http://" + authority;
    if (!address.update_site.empty()) {
        settings.update_check_url =
            address.update_site +
            (staging ? "/staging/releases/version_staging.json" : "/version.json");
    }
    settings.data_dir_name = staging ? "JorvoGoTest" : "JorvoGo";
    return settings;
}

const EnvSettings& env_settings() {
    static const EnvSettings settings = [] {
        const Environment env = _detect_env();
        const std::string dir_name = make_env_settings(env, {}).data_dir_name;
        return make_env_settings(
            env, read_server_address(app_data_dir_for(dir_name) / "igo_config.json"));
    }();
    return settings;
}

bool IS_BETA_EDITION() {
    return env_settings().env == Environment::Staging;
}
const std::string& APP_NAME() {
    return env_settings().app_name;
}
const std::string& CLOUD_SERVER_URL() {
    return env_settings().cloud_server_url;
}
const std::string& API_BASE_URL() {
    return env_settings().api_base_url;
}
const std::string& UPDATE_CHECK_URL() {
    return env_settings().update_check_url;
}
const std::string& APP_DATA_DIR_NAME() {
    return env_settings().data_dir_name;
}

}  // namespace jorvo
