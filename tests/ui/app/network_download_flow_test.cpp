// The network download through the real App, offscreen, against a local HTTPS site serving the
// real public network: without a network the game screen says its judge is the simple one and
// the question comes a little after login; answering it downloads the network into the user's
// data folder with its license, the window reaches its end and the note goes; answered "later"
// it is not asked again in the same run. With a network in the engine folder nobody is asked and
// the menu says it is there. A cancelled download ends in its window with nothing installed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <filesystem>

#include "app/app.h"
#include "base/lang.h"
#include "engine/engine_environment.h"
#include "engine/network_files.h"
#include "fake_scheduler.h"
#include "language_guard.h"
#include "net/network_download.h"
#include "network_site.h"
#include "test_files.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/network_download_windows.h"
#include "ui/dialogs/update_windows.h"
#include "ui/screens/user_record.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;
constexpr int kWaitMs = 30000;
constexpr const char* NETWORK_NAME = "g170-b6c96-s175395328-d26788732.bin.gz";

template <class W>
W* visible_window(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = dynamic_cast<W*>(w); found && w->objectName() == name && w->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

QMessageBox* visible_message_box() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    }
    return nullptr;
}

class NetworkDownloadFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path shared = testing::shared_network_file();
        ASSERT_TRUE(fs::exists(shared)) << "the shared network is missing: " << shared;
        fs::create_directories(engine_dir);
        saved_ = engine_environment();
        set_engine_environment({engine_dir, home, "JorvoGoTest", ""});
        site = std::make_unique<testing::NetworkSite>(testing::read_whole_file(shared),
                                                      std::string("/models/") + NETWORK_NAME);
        App::network_download_hook() = [this](net::NetworkDownloadRequest& request) {
            request.url = site->url();
            request.ca_file = site->ca_file();
        };
    }
    void TearDown() override {
        App::network_download_hook() = {};
        set_engine_environment(saved_);
    }

    void log_in(App& app) {
        app.set_scheduler(clock.scheduler());
        app.on_login_success(normalise_login_user(
            {{"handle_name", "netuser"}, {"elo", 1500}, {"language", "en"}}, get_language()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.login_in_progress(); }, kWaitMs));
        ASSERT_NE(app.go_board, nullptr);
    }

    testing::LanguageGuard language;
    test::FakeScheduler clock;
    testing::TempDir work;
    fs::path engine_dir = work.path() / "katago";
    fs::path home = work.path() / "home";
    fs::path data_dir = home / ".local/share/JorvoGoTest/katago";
    std::unique_ptr<testing::NetworkSite> site;

  private:
    EngineEnvironment saved_;
};

TEST_F(NetworkDownloadFlowTest, WithoutANetworkTheOfferLeadsToAnInstalledNetwork) {
    App app;
    log_in(app);
    QLabel* note = app.go_board->judge_note_label;
    EXPECT_TRUE(note->isVisibleTo(app.go_board));
    EXPECT_EQ(note->text().toStdString(), L("ainet_judge_simple"));
    EXPECT_EQ(note->text(), "AI judge: simple (no network)");

    // Not at once: the question waits a little after login.
    clock.advance(1000);
    QTest::qWait(200);
    EXPECT_EQ(visible_window<NetworkOfferWindow>("network_offer"), nullptr);
    clock.advance(2000);
    NetworkOfferWindow* offer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (offer = visible_window<NetworkOfferWindow>("network_offer")); }, kWaitMs));
    // The game screen keeps the keyboard.
    EXPECT_TRUE(offer->testAttribute(Qt::WA_ShowWithoutActivating));
    QTest::mouseClick(offer->findChild<UpdatePromptButton*>("network_offer_download"),
                      Qt::LeftButton);

    NetworkDownloadWindow* window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (window = visible_window<NetworkDownloadWindow>("network_download")); },
        kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->state() != NetworkDownloadWindow::State::Running; }, kWaitMs));
    EXPECT_EQ(window->state(), NetworkDownloadWindow::State::Done)
        << window->message_text().toStdString();
    EXPECT_EQ(window->percent_text(), "100%");
    EXPECT_EQ(window->heading_text().toStdString(), L("ainet_dl_done_title"));
    EXPECT_EQ(window->bytes_text(), "3.7 / 3.7 MB");

    EXPECT_TRUE(is_katago_network_file(data_dir / NETWORK_NAME));
    const std::string license =
        testing::read_whole_file(network_license_path(data_dir / NETWORK_NAME));
    EXPECT_NE(license.find("Copyright 2025 David J Wu"), std::string::npos);
    EXPECT_FALSE(note->isVisibleTo(app.go_board));

    window->close();
}

TEST_F(NetworkDownloadFlowTest, AnsweredLaterTheQuestionIsNotAskedAgainInThisRun) {
    App app;
    log_in(app);
    clock.advance(3000);
    NetworkOfferWindow* offer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (offer = visible_window<NetworkOfferWindow>("network_offer")); }, kWaitMs));
    // The close box answers "later".
    offer->close();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return visible_window<NetworkOfferWindow>("network_offer") == nullptr; }, kWaitMs));

    // As after the next login of the same run.
    app._schedule_network_offer();
    clock.advance(60000);
    QTest::qWait(300);
    EXPECT_EQ(visible_window<NetworkOfferWindow>("network_offer"), nullptr);
    EXPECT_TRUE(site->requests().empty());
    EXPECT_TRUE(app.go_board->judge_note_label->isVisibleTo(app.go_board));
}

TEST_F(NetworkDownloadFlowTest, WithANetworkInTheEngineFolderNobodyIsAsked) {
    fs::copy_file(testing::shared_network_file(), engine_dir / NETWORK_NAME);
    App app;
    log_in(app);
    EXPECT_FALSE(app.go_board->judge_note_label->isVisibleTo(app.go_board));
    clock.advance(60000);
    QTest::qWait(300);
    EXPECT_EQ(visible_window<NetworkOfferWindow>("network_offer"), nullptr);
    EXPECT_TRUE(site->requests().empty());

    // The menu says where the network is instead of downloading it again.
    app._menu_network_download();
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = visible_message_box()); }, kWaitMs));
    EXPECT_NE(box->text().toStdString().find((engine_dir / NETWORK_NAME).string()),
              std::string::npos);
    box->accept();
    EXPECT_EQ(visible_window<NetworkDownloadWindow>("network_download"), nullptr);
}

TEST_F(NetworkDownloadFlowTest, ACancelledDownloadEndsInItsWindowAndInstallsNothing) {
    App app;
    log_in(app);
    // The site holds the request, so the download is surely still running when cancelled.
    site->hold();
    app._menu_network_download();
    NetworkDownloadWindow* window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (window = visible_window<NetworkDownloadWindow>("network_download")); },
        kWaitMs));
    // Closing a running download stops it rather than hiding it.
    window->close();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->state() == NetworkDownloadWindow::State::Cancelled; }, kWaitMs));
    site->release();
    EXPECT_EQ(window->heading_text().toStdString(), L("ainet_dl_cancelled_title"));
    EXPECT_FALSE(fs::exists(data_dir / NETWORK_NAME));
    EXPECT_TRUE(app.go_board->judge_note_label->isVisibleTo(app.go_board));
    window->close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return visible_window<NetworkDownloadWindow>("network_download") == nullptr; },
        kWaitMs));
}

}  // namespace
}  // namespace jorvo
