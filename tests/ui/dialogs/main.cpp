#include <gtest/gtest.h>

#include <QApplication>

#include "base/background_work.h"
#include "base/server_settings.h"
#include "dialog_fixture.h"
#include "http_fixture_server.h"
#include "net/http_client.h"
#include "ui_test_env.h"

int main(int argc, char** argv) {
    jorvo::test::prepare_ui_test_environment();
    QApplication app(argc, argv);
    jorvo::net::install_base_http_transport();
    // The dialogs read the offer time-out and the Fischer terms from the server's settings;
    // values other than the defaults show that they do.
    jorvo::testing::HttpFixtureServer server([](const jorvo::testing::FixtureRequest& request) {
        jorvo::testing::FixtureResponse response;
        if (request.path() != "/api/settings") {
            response.status = 404;
            return response;
        }
        response.body = jorvo::test::kServerSettings.dump();
        return response;
    });
    if (!jorvo::fetch_server_settings_from(server.base_url())) {
        std::fprintf(stderr, "the server settings could not be fetched\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return jorvo::end_after_background_work(RUN_ALL_TESTS(), std::chrono::seconds(60));
}
