/*
 * Checks how the program decides between production and staging, which URLs and names follow from
 * that, and where its data folder lies. A server address is read from environment variables first,
 * then the settings file, then defaults, and is then turned into finished URLs together with the
 * environment. Variables are set through scoped objects whose lifetime covers the calls under
 * test, so the order of declarations and the inner blocks matter. Table cases carry a trace text
 * that identifies the failing row.
 */
#include "base/environment.h"

#include <gtest/gtest.h>

#include "base/paths.h"
#include "test_files.h"

namespace jorvo {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::write_whole_file;

TEST(Environment, VariableWinsOverFlagFileWhenItNamesAnEnvironment) {
    TempDir with_flag;
    // The flag file is empty, so its presence is what counts and not its content.
    write_whole_file(with_flag.path() / "staging.flag", "");
    TempDir without_flag;

    struct Case {
        std::optional<std::string> variable;
        bool flag;
        Environment expected;
    };
    // Surrounding spaces and letter case do not matter, so "  Staging  " selects staging.
    // "PRODUCTION" beats a present flag file, while "test" and the empty text name no environment
    // and leave the decision to the flag, just as an unset variable does.
    const std::vector<Case> cases = {
        {"  Staging  ", false, Environment::Staging},
        {"PRODUCTION", true, Environment::Production},
        {"test", false, Environment::Production},
        {"test", true, Environment::Staging},
        {"", true, Environment::Staging},
        {std::nullopt, false, Environment::Production},
        {std::nullopt, true, Environment::Staging},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable.value_or("<unset>") + (c.flag ? " with flag" : ""));
        EXPECT_EQ(detect_env(c.variable, c.flag ? with_flag.path() : without_flag.path()),
                  c.expected);
    }
}

TEST(Environment, SettingsFollowEnvironmentAndAddress) {
    ServerAddress address;
    address.host = "go.example.org";
    address.update_site = "https://releases.example.org";

    const EnvSettings production = make_env_settings(Environment::Production, address);
    EXPECT_EQ(production.app_name, "瑞盤 Jorvo GO");
    // Without an override the port follows the environment: 8000 for production and 8001 for
    // staging, the same for the socket and the API address.
    EXPECT_EQ(production.cloud_server_url, "wss://go.example.org:8000");
    EXPECT_EQ(production.api_base_url, "https://go.example.org:8000");
    EXPECT_EQ(production.update_check_url, "https://releases.example.org/version.json");
    EXPECT_EQ(production.data_dir_name, "JorvoGo");

    const EnvSettings staging = make_env_settings(Environment::Staging, address);
    EXPECT_EQ(staging.app_name, "瑞盤 Jorvo GO（テスト）");
    EXPECT_EQ(staging.cloud_server_url, "wss://go.example.org:8001");
    EXPECT_EQ(staging.api_base_url, "https://go.example.org:8001");
    EXPECT_EQ(staging.update_check_url,
              "https://releases.example.org/staging/releases/version_staging.json");
    EXPECT_EQ(staging.data_dir_name, "JorvoGoTest");

    // An override replaces the environment's own port in both URLs. Clearing the update site must
    // give an empty check URL, not a bare path such as /staging/releases/version_staging.json.
    address.port_override = 18123;
    address.update_site.clear();
    const EnvSettings overridden = make_env_settings(Environment::Staging, address);
    EXPECT_EQ(overridden.api_base_url, "https://go.example.org:18123");
    EXPECT_EQ(overridden.cloud_server_url, "wss://go.example.org:18123");
    EXPECT_TRUE(overridden.update_check_url.empty());

    // An IPv6 host needs brackets in a URL, or its colons would run into the port. It is also a
    // loopback address, so the scheme drops to http; the port 18123 is still set from the step
    // above.
    address.host = "::1";
    EXPECT_EQ(make_env_settings(Environment::Production, address).api_base_url,
              "http://[::1]:18123");
}

TEST(Environment, EveryHostButTheLoopbackIsReachedOverTlsUnlessASettingSaysOtherwise) {
    struct Case {
        std::string host;
        ServerTransport transport;
        bool secure;
    };
    const Case cases[] = {
        {"127.0.0.1", ServerTransport::Auto, false},
        {"127.8.9.10", ServerTransport::Auto, false},
        {"localhost", ServerTransport::Auto, false},
        {"LocalHost", ServerTransport::Auto, false},
        {"::1", ServerTransport::Auto, false},
        {"[::1]", ServerTransport::Auto, false},
        {"go.example.org", ServerTransport::Auto, true},
        {"192.168.1.20", ServerTransport::Auto, true},
        {"128.0.0.1", ServerTransport::Auto, true},
        {"::2", ServerTransport::Auto, true},
        {"localhost.example.org", ServerTransport::Auto, true},
        {"127.0.0.1.example.org", ServerTransport::Auto, true},
        {"127.0.0.1", ServerTransport::Secure, true},
        {"go.example.org", ServerTransport::Plain, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + " " + std::to_string(static_cast<int>(c.transport)));
        ServerAddress address;
        address.host = c.host;
        address.transport = c.transport;
        const EnvSettings settings = make_env_settings(Environment::Production, address);
        EXPECT_EQ(settings.api_base_url.starts_with("https://"), c.secure);
        EXPECT_EQ(settings.cloud_server_url.starts_with("wss://"), c.secure);
        EXPECT_EQ(settings.api_base_url.starts_with("http://"), !c.secure);
        EXPECT_EQ(settings.cloud_server_url.starts_with("ws://"), !c.secure);
    }
}

TEST(Environment, TransportAndTrustComeFromVariablesThenSettingsFile) {
    TempDir dir;
    const auto config = dir.path() / "igo_config.json";
    write_whole_file(config, R"({"server_tls": false, "server_ca_file": "/etc/go/ca.pem"})");
    // The variable is unset for the start of the test, so a value from the machine running it
    // cannot hide the one in the file.
    ScopedEnv ca("JORVO_SERVER_CA_FILE", std::nullopt);
    {
        ScopedEnv tls("JORVO_SERVER_TLS", std::nullopt);
        const ServerAddress from_file = read_server_address(config);
        EXPECT_EQ(from_file.transport, ServerTransport::Plain);
        EXPECT_EQ(from_file.ca_file, "/etc/go/ca.pem");
        // With neither a variable nor a file the transport stays Auto, which leaves the choice to
        // the host.
        EXPECT_EQ(read_server_address(dir.path() / "missing.json").transport,
                  ServerTransport::Auto);
    }
    struct Case {
        const char* value;
        ServerTransport expected;
    };
    // The file says server_tls is false, yet "auto" and "sometimes" give Auto and not Plain: a
    // variable that is set replaces the file's value even when its text is not understood.
    for (const Case& c :
         {Case{"on", ServerTransport::Secure}, Case{" TRUE ", ServerTransport::Secure},
          Case{"1", ServerTransport::Secure}, Case{"off", ServerTransport::Plain},
          Case{"no", ServerTransport::Plain}, Case{"auto", ServerTransport::Auto},
          Case{"sometimes", ServerTransport::Auto}}) {
        SCOPED_TRACE(c.value);
        ScopedEnv tls("JORVO_SERVER_TLS", c.value);
        EXPECT_EQ(read_server_address(config).transport, c.expected);
    }
    // This second object for the same variable is destroyed before the first, since locals are
    // destroyed in reverse order.
    ScopedEnv other_ca("JORVO_SERVER_CA_FILE", "/tmp/other.pem");
    EXPECT_EQ(read_server_address(config).ca_file, "/tmp/other.pem");
    ServerAddress address;
    address.host = "go.example.org";
    address.ca_file = "/tmp/other.pem";
    EXPECT_EQ(make_env_settings(Environment::Production, address).server_ca_file, "/tmp/other.pem");
}

TEST(Environment, AddressComesFromVariablesThenSettingsFileThenDefaults) {
    TempDir dir;
    const auto config = dir.path() / "igo_config.json";
    write_whole_file(
        config, R"({"server_host": "files.example.org", "update_site": "https://u.example/"})");
    {
        ScopedEnv host("JORVO_SERVER_HOST", std::nullopt);
        ScopedEnv port("JORVO_SERVER_PORT", std::nullopt);
        ScopedEnv site("JORVO_UPDATE_SITE", std::nullopt);
        const ServerAddress from_file = read_server_address(config);
        EXPECT_EQ(from_file.host, "files.example.org");
        EXPECT_FALSE(from_file.port_override.has_value());
        // The trailing slash of the configured site is dropped, so appending /version.json later
        // does not produce a double slash.
        EXPECT_EQ(from_file.update_site, "https://u.example");

        const ServerAddress defaults = read_server_address(dir.path() / "missing.json");
        EXPECT_EQ(defaults.host, "127.0.0.1");
        EXPECT_TRUE(defaults.update_site.empty());
    }
    {
        ScopedEnv host("JORVO_SERVER_HOST", "env.example.org");
        ScopedEnv port("JORVO_SERVER_PORT", "9123");
        ScopedEnv site("JORVO_UPDATE_SITE", "");
        const ServerAddress from_env = read_server_address(config);
        EXPECT_EQ(from_env.host, "env.example.org");
        EXPECT_EQ(from_env.port_override, 9123);
        EXPECT_TRUE(from_env.update_site.empty());  // set but empty: no update check
    }
    // The first two values lie just outside the range 1 to 65535, and the others are not plain
    // numbers. Each gives no override, so the environment's usual port remains in use.
    for (const char* bad_port : {"0", "65536", "80x", "-1", ""}) {
        SCOPED_TRACE(bad_port);
        ScopedEnv port("JORVO_SERVER_PORT", bad_port);
        EXPECT_FALSE(read_server_address(config).port_override.has_value());
    }
}

TEST(Paths, DataFolderFollowsAppdataThenXdgAndIsCreated) {
    TempDir appdata;
    TempDir xdg;
    {
        // Both variables are set, which shows that APPDATA wins.
        ScopedEnv a("APPDATA", appdata.path().string());
        ScopedEnv x("XDG_DATA_HOME", xdg.path().string());
        const auto dir = _get_app_data_dir();
        EXPECT_EQ(dir, appdata.path() / APP_DATA_DIR_NAME());
        EXPECT_TRUE(std::filesystem::is_directory(dir));
    }
    {
        // An empty APPDATA counts as unset; otherwise the data folder would become a path relative
        // to the working directory.
        ScopedEnv a("APPDATA", "");
        ScopedEnv x("XDG_DATA_HOME", xdg.path().string());
        EXPECT_EQ(_get_app_data_dir(), xdg.path() / APP_DATA_DIR_NAME());
        EXPECT_TRUE(std::filesystem::is_directory(xdg.path() / APP_DATA_DIR_NAME()));
    }
    {
        ScopedEnv a("APPDATA", std::nullopt);
        ScopedEnv x("XDG_DATA_HOME", std::nullopt);
        ScopedEnv h("HOME", appdata.path().string());
        // With both variables unset the folder is built from HOME, and the name passed in replaces
        // the environment's own folder name.
        EXPECT_EQ(app_data_dir_for("JorvoGo"), appdata.path() / ".local" / "share" / "JorvoGo");
    }
    // The install folder is recognised by an entry named unit_base, so this check depends on that
    // name.
    EXPECT_TRUE(std::filesystem::exists(_get_install_dir() / "unit_base"));
}

}  // namespace
}  // namespace jorvo
