#pragma once
// The environment (production or staging), decided once per process, and everything derived
// from it: server addresses, the update site, the data folder's name.

#include <filesystem>
#include <optional>
#include <string>

namespace jorvo {

enum class Environment { Production, Staging };

// "production" or "staging".
std::string env_name(Environment env);

// JORVO_ENV (trimmed, lower-cased) when it is "production" or "staging"; otherwise staging
// exactly when `staging.flag` lies in the executable's folder.
Environment detect_env(const std::optional<std::string>& jorvo_env,
                       const std::filesystem::path& exe_dir);
Environment _detect_env();

// Whether the game server is reached over TLS (https and wss) or in the clear (http and ws).
enum class ServerTransport {
    Auto,    // TLS for every host but the loopback
    Secure,  // TLS always
    Plain,   // never TLS
};

// Where the game server and the release site are, before the environment picks the port.
struct ServerAddress {
    std::string host = "127.0.0.1";
    std::optional<int> port_override;  // JORVO_SERVER_PORT
    std::string update_site;           // empty: no update check
    ServerTransport transport = ServerTransport::Auto;
    std::string ca_file;  // the game server's certificates are checked against it; empty: system
};

// Host: JORVO_SERVER_HOST, else `server_host` of the settings file, else 127.0.0.1. Port:
// JORVO_SERVER_PORT when it is a valid port. Site: JORVO_UPDATE_SITE, else `update_site`.
// Transport: JORVO_SERVER_TLS, else `server_tls` ("auto", or on/off as true, false, "on", "off",
// "yes", "no", "1", "0"); anything else means auto. CA file: JORVO_SERVER_CA_FILE, else
// `server_ca_file`.
ServerAddress read_server_address(const std::filesystem::path& config_file);

// "localhost", 127.0.0.0/8 and ::1 (brackets allowed).
bool is_loopback_host(const std::string& host);

struct EnvSettings {
    Environment env = Environment::Production;
    std::string app_name;
    std::string cloud_server_url;  // ws://host:port, or wss:// over TLS
    std::string api_base_url;      // http://host:port, or https:// over TLS
    std::string update_check_url;  // empty disables the update check
    std::string data_dir_name;
    std::string server_ca_file;  // empty: the system's trust store
};

EnvSettings make_env_settings(Environment env, const ServerAddress& address);

// The settings of this process, computed on first use and fixed afterwards.
const EnvSettings& env_settings();

// The per-environment values under the names the rest of the program uses.
bool IS_BETA_EDITION();
const std::string& APP_NAME();
const std::string& CLOUD_SERVER_URL();
const std::string& API_BASE_URL();
const std::string& UPDATE_CHECK_URL();
const std::string& APP_DATA_DIR_NAME();
// The CA file that the game server's certificate is checked against; empty: the system store.
const std::string& SERVER_CA_FILE();

}  // namespace jorvo
