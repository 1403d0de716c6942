// The client's entry point: from process start to the visible login window, with a boot log
// that times every stage, then the event loop of the application controller.

#include <malloc.h>

#include <QApplication>
#include <QMainWindow>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/boot.h"
#include "app/boot_warmup.h"
#include "app/helper_transfers.h"
#include "base/background_work.h"
#include "base/config.h"
#include "base/constants.h"
#include "base/environment.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/server_settings.h"
#include "base/theme.h"
#include "net/http_client.h"
#include "ui/toolkit_translations.h"
#include "ui/ui_fonts.h"

namespace {

constexpr const char* kUsage =
    "usage: jorvo_go [--help] [--version]\n"
    "  The Go client. It finds its game server from JORVO_SERVER_HOST (else server_host in\n"
    "  igo_config.json, else 127.0.0.1) and JORVO_SERVER_PORT (else 8000, or 8001 for the\n"
    "  staging edition chosen by JORVO_ENV=staging or a staging.flag beside the program).\n"
    "  Its settings, database and logs live under $APPDATA/JorvoGo when APPDATA is set,\n"
    "  otherwise under $XDG_DATA_HOME (default ~/.local/share)/JorvoGo.\n";

bool has_argument(int argc, char** argv, const char* wanted) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], wanted) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace jorvo;
    if (has_argument(argc, argv, "--help") || has_argument(argc, argv, "-h")) {
        std::fputs(kUsage, stdout);
        std::printf("  Its images and sounds are in %s, its engine in %s.\n",
                    _get_install_dir().string().c_str(), engine_install_dir().string().c_str());
        return 0;
    }
    if (has_argument(argc, argv, "--version")) {
        std::printf("jorvo_go %s (%s)\n", std::string(APP_VERSION).c_str(),
                    std::string(APP_BUILD).c_str());
        return 0;
    }

    // One heap for every thread: the start-up threads (font configuration, transfers, the
    // helper's readers) each took a heap of their own and left about 1.4 MiB resident in them.
    // The threads allocate little and keep per-thread caches, so they seldom wait for the lock.
    mallopt(M_ARENA_MAX, 1);
    boot::set_is_main(true);
    std::string entry = "jorvo_go start";
    if (const auto created = platform::process_creation_epoch()) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, " (exe-start +%.2fs)",
                      boot::now_epoch_seconds() - *created);
        entry += suffix;
    }
    boot::_boot_log(entry);
    boot::warm_font_configuration_in_background();
    env_settings();
    logging::setup(logging::client_log_setup());
    net::install_base_http_transport(net::CurlLoading::OnFirstUse);
    // Until login the few transfers (the server's settings, the version record, the upload of
    // the last run's logs, the active tournaments) go through the fetch helper, so that curl and
    // TLS stay out of the client while the login window is open. The settings, wanted before
    // the theme is read, are asked for here, so that the answer comes while the toolkit starts.
    std::error_code no_helper;
    if (const auto helper = fetch_helper_path();
        std::filesystem::is_regular_file(helper, no_helper)) {
        delegate_transfers_to_helper(helper, net::to_http_request(server_settings_request()));
    }
    // The version record too, for the update check that the login window waits for.
    App::begin_update_check_early();

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    boot::_boot_log("qt6-widgets-loaded");
    register_ui_fonts(_get_install_dir() / "fonts");
    // Created first and kept hidden through start-up, then handed to the controller.
    auto* root = new QMainWindow();
    root->hide();

    _init_config_if_needed();
    boot::_mark("config-init");
    _load_theme_from_config();
    _load_language_from_config();
    install_toolkit_translations(get_language());
    boot::_mark("theme-lang");
    // The stages below have no start-up work of their own: tables are compiled in, and stone
    // images, textures and sounds are made when the game screen first needs them.
    for (const char* stage :
         {"constants", "elo", "database", "rendering", "network", "game_logic", "katago",
          "ui_helpers", "sound", "login_screen", "go_board", "app-imported"}) {
        boot::_mark(stage);
    }

    const bool staging = std::filesystem::exists(executable_dir() / "staging.flag");
    platform::set_app_user_model_id(staging ? "JorvoGo.Client.Test" : "JorvoGo.Client");
    boot::_mark("main-start");
    if (boot::_is_update_in_progress()) {
        delete root;
        return 0;
    }

    boot::_boot_log("App() init start (splash stays up)");
    App app(root, boot::_mark);
    boot::_boot_log("app-constructed (login visible)");
    if (platform::signal_named_event("Local\\JorvoGoReady")) {
        boot::_boot_log("splash-ready-signaled");
    }
    // A request still on its way to an unreachable server may hold the end up a little.
    return end_after_background_work(app.run(), std::chrono::seconds(3));
}
