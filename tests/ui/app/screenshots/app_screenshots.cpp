// Screenshots of the client for review: the login window in Japanese and English, light and
// dark, the registration screen, the game screen after a real login with a record loaded, and
// online play against headless players for each cast given.
// Usage: ui_app_screenshots OUT_DIR HANDLE PASSWORD RECORD.sgf [LANG:USER:OFFERER:SECOND ...]
// or, against a server with an AI robot: ui_app_screenshots --robot OUT_DIR PASSWORD LANG:USER ...
// or, keyboard play without a server: ui_app_screenshots --keys OUT_DIR
// (the server comes from JORVO_SERVER_HOST / JORVO_SERVER_PORT; every online account has
// PASSWORD; scripts/screenshots-app sets everything up).

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "account_shots.h"
#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/theme.h"
#include "keys_shots.h"
#include "net/http_client.h"
#include "network_shots.h"
#include "online_shots.h"
#include "records_shots.h"
#include "robot_shots.h"
#include "shot_file.h"
#include "ui/board/go_board.h"
#include "ui/resource_paths.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/rounded_entry.h"
#include "update_shots.h"
#include "watch_shots.h"
#include "window_tour.h"

int main(int argc, char** argv) {
    using namespace jorvo;
    using shots::save;
    if (argc >= 2 && std::string(argv[1]) == "--watch") {
        // ui_app_screenshots --watch OUT_DIR PASSWORD SERVER_DATA CAST ..., each cast
        // LANG:USER:P1:P2:P3:P4:ENTRANT:RIVAL (games to watch, and a tournament made here)
        if (argc < 6) {
            std::fprintf(stderr, "usage: %s --watch OUT_DIR PASSWORD SERVER_DATA CAST ...\n",
                         argv[0]);
            return 2;
        }
        const std::filesystem::path out = argv[2];
        std::filesystem::create_directories(out);
        set_ui_install_dir(JORVO_STAGE_DIR);
        QApplication application(argc, argv);
        logging::setup(logging::client_log_setup());
        net::install_base_http_transport();
        bool ok = true;
        for (int i = 5; i < argc; ++i) {
            const shots::WatchCast cast = shots::parse_watch_cast(argv[i]);
            if (cast.lang.empty()) {
                std::fprintf(stderr, "not LANG:USER:P1:P2:P3:P4:ENTRANT:RIVAL: %s\n", argv[i]);
                return 2;
            }
            ok &= shots::shoot_watching(cast, argv[3], argv[4], out);
        }
        return ok ? 0 : 1;
    }
    if (argc >= 2 && std::string(argv[1]) == "--tour") {
        // ui_app_screenshots --tour OUT_DIR: every window and overlay of the window tour (no
        // server), in the four languages at the default window size, one image a window.
        if (argc < 3) return 2;
        const std::filesystem::path out = argv[2];
        std::filesystem::create_directories(out);
        set_ui_install_dir(JORVO_STAGE_DIR);
        QApplication application(argc, argv);
        logging::setup(logging::client_log_setup());
        bool ok = true;
        for (const char* lang : {"ja", "en", "zh", "ko"}) {
            set_language(lang);
            App app;
            if (!testing::log_in_offline(app, "hanako_long_16ch")) return 1;
            app.root->resize(468, 780);
            QTest::qWait(300);
            for (const testing::TourStop& stop : testing::window_tour()) {
                stop.open(app);
                QTest::qWait(300);
                int n = 0;
                for (QWidget* window : testing::shown_windows(app)) {
                    ok &= shots::save_now(window, out,
                                          std::string("tour_") + lang + "_" + stop.name +
                                              (n++ ? "_" + std::to_string(n) : ""));
                }
                testing::leave_stop(app);
                if (stop.on_game_screen) continue;
                app.root->resize(468, 780);
                QTest::qWait(300);
            }
            app._on_app_close();
        }
        return ok ? 0 : 1;
    }
    if (argc >= 2 && std::string(argv[1]) == "--keys") {
        // ui_app_screenshots --keys OUT_DIR: keyboard play (no server), in Japanese and English.
        if (argc < 3) return 2;
        const std::filesystem::path out = argv[2];
        std::filesystem::create_directories(out);
        set_ui_install_dir(JORVO_STAGE_DIR);
        QApplication application(argc, argv);
        logging::setup(logging::client_log_setup());
        bool ok = true;
        for (const char* lang : {"ja", "en"}) ok &= shots::shoot_keyboard_play(lang, out);
        return ok ? 0 : 1;
    }
    if (argc >= 2 && std::string(argv[1]) == "--robot") {
        // ui_app_screenshots --robot OUT_DIR PASSWORD LANG:USER ... (a server with a robot)
        if (argc < 5) {
            std::fprintf(stderr, "usage: %s --robot OUT_DIR PASSWORD LANG:USER ...\n", argv[0]);
            return 2;
        }
        const std::filesystem::path out = argv[2];
        std::filesystem::create_directories(out);
        set_ui_install_dir(JORVO_STAGE_DIR);
        QApplication application(argc, argv);
        logging::setup(logging::client_log_setup());
        net::install_base_http_transport();
        bool ok = true;
        for (int i = 4; i < argc; ++i) {
            const std::string cast = argv[i];
            const auto colon = cast.find(':');
            if (colon == std::string::npos) return 2;
            ok &= shots::shoot_robot_play(cast.substr(0, colon), cast.substr(colon + 1), argv[3],
                                          out);
        }
        return ok ? 0 : 1;
    }
    if (argc < 5) {
        std::fprintf(
            stderr, "usage: %s OUT_DIR HANDLE PASSWORD RECORD.sgf [LANG:USER:OFFERER:SECOND ...]\n",
            argv[0]);
        return 2;
    }
    std::vector<shots::OnlineCast> casts;
    for (int i = 5; i < argc; ++i) {
        casts.push_back(shots::parse_cast(argv[i]));
        if (casts.back().lang.empty()) {
            std::fprintf(stderr, "not LANG:USER:OFFERER:SECOND: %s\n", argv[i]);
            return 2;
        }
    }
    const std::filesystem::path out = argv[1];
    const std::string handle = argv[2];
    const std::string password = argv[3];
    const std::filesystem::path record = argv[4];
    std::filesystem::create_directories(out);
    set_ui_install_dir(JORVO_STAGE_DIR);
    QApplication application(argc, argv);
    logging::setup(logging::client_log_setup());
    net::install_base_http_transport();
    bool ok = true;

    for (const char* theme : {"light", "dark"}) {
        for (const char* lang : {"ja", "en"}) {
            set_theme(theme);
            set_language(lang);
            App app;
            app.login_screen->login_handle->set(QString::fromStdString(handle));
            ok &= save(app.root, out, std::string("login_") + lang + "_" + theme);
            if (std::string(theme) == "light") {
                ok &= shots::shoot_account_windows(app, lang, handle, out);
                ok &= shots::shoot_update_windows(lang, out);
                ok &= shots::shoot_network_windows(lang, out);
            }
            app.show_register();
            ok &= save(app.root, out, std::string("register_") + lang + "_" + theme);
            app._on_app_close();
        }
    }

    // The network download's windows in the two other languages, to see that their texts fit.
    set_theme("light");
    for (const char* lang : {"zh", "ko"}) {
        set_language(lang);
        ok &= shots::shoot_network_windows(lang, out);
    }

    set_language("ja");
    App app;
    app.login_screen->login_handle->set(QString::fromStdString(handle));
    app.login_screen->login_password->set(QString::fromStdString(password));
    app.login_screen->_do_login();
    if (!QTest::qWaitFor([&] { return app.go_board != nullptr; }, 60000)) {
        std::fprintf(stderr, "login failed: %s\n",
                     app.login_screen->error_label->text().toStdString().c_str());
        return 1;
    }
    app.root->resize(760, 900);
    ok &= save(app.root, out, "game_after_login");
    if (!app._open_sgf_file(record)) return 1;
    app.go_board->_replay_to(120);
    ok &= save(app.root, out, "game_record_loaded");
    ok &= shots::shoot_record_list(app, out);
    ok &= shots::shoot_review(app, record, out);
    app._on_app_close();

    for (const shots::OnlineCast& cast : casts) ok &= shots::shoot_online_play(cast, password, out);
    return ok ? 0 : 1;
}
