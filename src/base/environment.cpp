/*
 * Decides whether the process runs as staging or production and turns that, together with the
 * server address, into URLs, a title and a folder name. For the address, environment variables
 * come before the settings file, and built-in defaults come last. The environment has to be known
 * first, because it names the data folder that holds the settings file. The result is computed
 * once, and the accessors at the end hand out values from it.
 */
#include "base/environment.h"

#include <arpa/inet.h>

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
    // The cast matters for non-ASCII text: std::isspace is undefined for negative values, which
    // bytes above 127 become where char is signed.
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

// The whole trimmed text has to be a number from 1 to 65535. "8000x" stops the parser before the
// end, "99999999999" overflows int, and "0" fails the range check; each of them gives nothing, so
// the caller keeps its default port.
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

// A missing file, a missing key and a value that is not a string all come back as empty text,
// which the callers read as "not set".
std::string config_string(const std::optional<nlohmann::ordered_json>& config, const char* key) {
    if (!config) return {};
    auto it = config->find(key);
    if (it == config->end() || !it->is_string()) return {};
    return trimmed(it->get<std::string>());
}

// The transport a setting names; nothing when it names none.
std::optional<ServerTransport> parse_transport(const std::string& text) {
    const std::string value = lower(trimmed(text));
    if (value == "auto") return ServerTransport::Auto;
    if (value == "on" || value == "true" || value == "yes" || value == "1") {
        return ServerTransport::Secure;
    }
    if (value == "off" || value == "false" || value == "no" || value == "0") {
        return ServerTransport::Plain;
    }
    return std::nullopt;
}

// Accepts a JSON boolean or one of the texts known to parse_transport. The number 1, unlike the
// text "1", is neither and gives Auto.
ServerTransport config_transport(const std::optional<nlohmann::ordered_json>& config) {
    if (!config) return ServerTransport::Auto;
    auto it = config->find("server_tls");
    if (it == config->end()) return ServerTransport::Auto;
    if (it->is_boolean()) return it->get<bool>() ? ServerTransport::Secure : ServerTransport::Plain;
    if (!it->is_string()) return ServerTransport::Auto;
    return parse_transport(it->get<std::string>()).value_or(ServerTransport::Auto);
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
    // With no host from either source, the default from ServerAddress stays in place.
    if (!host.empty()) address.host = host;
    address.port_override = parse_port(env_value("JORVO_SERVER_PORT"));
    // Tests whether the variable exists, not whether it has text: setting it to empty overrides
    // the site in the settings file and so turns the update check off.
    address.update_site = std::getenv("JORVO_UPDATE_SITE") ? trimmed(env_value("JORVO_UPDATE_SITE"))
                                                           : config_string(config, "update_site");
    while (address.update_site.ends_with('/')) address.update_site.pop_back();
    const std::string transport = trimmed(env_value("JORVO_SERVER_TLS"));
    // A variable with text in it hides the settings file even when its value is not understood:
    // "maybe" gives Auto, whatever server_tls says.
    address.transport = transport.empty()
                            ? config_transport(config)
                            : parse_transport(transport).value_or(ServerTransport::Auto);
    address.ca_file = trimmed(env_value("JORVO_SERVER_CA_FILE"));
    if (address.ca_file.empty()) address.ca_file = config_string(config, "server_ca_file");
    return address;
}

// Judges the text alone and resolves no names, so another host name that happens to point at this
// machine counts as remote and gets TLS under Auto.
bool is_loopback_host(const std::string& host) {
    std::string name = lower(trimmed(host));
    // inet_pton does not accept the brackets of a URL-style literal, so [::1] is reduced to ::1.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    if (name == "localhost" || name == "localhost.") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
        static const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
        return std::equal(std::begin(v6.s6_addr), std::end(v6.s6_addr),
                          std::begin(loopback.s6_addr));
    }
    return false;
}

EnvSettings make_env_settings(Environment env, const ServerAddress& address) {
    const bool staging = env == Environment::Staging;
    const int port = address.port_override.value_or(staging ? 8001 : 8000);
    const std::string authority = url_host(address.host) + ":" + std::to_string(port);

    EnvSettings settings;
    settings.env = env;
    settings.app_name = staging ? "瑞盤 Jorvo GO（テスト）" : "瑞盤 Jorvo GO";
    // Tokens and passwords cross the network in these requests: anything beyond this machine
    // goes over TLS unless a setting says otherwise.
    const bool secure =
        address.transport == ServerTransport::Secure ||
        (address.transport == ServerTransport::Auto && !is_loopback_host(address.host));
    settings.cloud_server_url = (secure ? "wss://" : "ws://") + authority;
    settings.api_base_url = (secure ? "https://" : "http://") + authority;
    settings.server_ca_file = address.ca_file;
    if (!address.update_site.empty()) {
        // Both paths begin with a slash, which is why read_server_address strips trailing slashes
        // from the site.
        settings.update_check_url =
            address.update_site +
            (staging ? "/staging/releases/version_staging.json" : "/version.json");
    }
    settings.data_dir_name = staging ? "JorvoGoTest" : "JorvoGo";
    return settings;
}

const EnvSettings& env_settings() {
    // Initialisation of a local static runs once even when several threads arrive together. Later
    // changes to the variables or the settings file have no effect on this process.
    static const EnvSettings settings = [] {
        const Environment env = _detect_env();
        // The folder name depends on the environment alone, so a default address is enough for
        // this first pass; the real address can be read only once the folder is known.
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
const std::string& SERVER_CA_FILE() {
    return env_settings().server_ca_file;
}

}  // namespace jorvo
