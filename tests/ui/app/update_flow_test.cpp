// The controller's update path with the real App, offscreen, against a local HTTPS release
// site: the login window waits for the check, the prompt, the installation with its progress
// window up to the hand-over to the script, and the next start skipping its check once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <filesystem>

#include "app/app.h"
#include "base/lang.h"
#include "base/paths.h"
#include "language_guard.h"
#include "net/update_marker.h"
#include "release_site.h"
#include "test_files.h"
#include "ui/dialogs/update_windows.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;
// Runs the real App against a local release site and follows its update check to one of three
// ends: accepted, put off or refused. The fixture builds the install and staged folders, publishes
// the staged one and points the App's updater at them through a static hook, so the hook must be
// set before an App is constructed. The tests then poll the top-level windows by object name and
// click or accept what appears. The marker and lock in the app data folder carry state from one
// App to the next, which is why the fixture clears them. kWaitMs is the upper limit of each wait,
// 30 seconds; a wait ends as soon as its condition holds.
constexpr int kWaitMs = 30000;

template <class W>
W* visible_window(const char* name) {
    // Looks through top-level windows, so a child widget with the same object name is not found.
    // Both the type and the name must match, and null means not shown yet, which lets callers poll
    // it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = dynamic_cast<W*>(w); found && w->objectName() == name && w->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

QWidget* visible_named(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) return w;
    }
    return nullptr;
}

QMessageBox* visible_message_box() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    }
    return nullptr;
}

// The running build is 1.2.633; the site offers 1.2.634 for an install tree of stub programs.
class AppUpdateTest : public ::testing::Test {
  protected:
    // Members are built in this order, and install and staged take their paths from work, so work
    // must stay above them.
    testing::TempDir work;
    testing::ReleaseSite site;
    fs::path install = work.path() / "install";
    fs::path staged = work.path() / "staged";

    void SetUp() override {
        fs::create_directories(install);
        fs::create_directories(staged);
        fs::create_directories(work.path() / "home");
        testing::write_whole_file(install / "jorvo_go", testing::stub_client("old"));
        testing::write_whole_file(staged / "jorvo_go", testing::stub_client("new", "1.2.634"));
        fs::permissions(staged / "jorvo_go", fs::perms::owner_all);
        site.publish(staged, "1.2.634");
        // A marker left by an earlier run would make the App skip its check, and the prompt these
        // tests wait for would not come.
        update::delete_marker(_get_app_data_dir());
        // The lambda keeps a pointer to this fixture, and the hook is static and outlives it, so
        // TearDown has to empty it.
        App::update_setup_hook() = [this](update::UpdateSetup& setup) {
            setup.check_url = site.url("/version.json");
            setup.public_key_hex = site.public_key();
            setup.ca_file = site.ca_file();
            setup.install_dir = install;
            setup.executable = install / "jorvo_go";
            setup.home_dir = work.path() / "home";
        };
    }

    void TearDown() override {
        App::update_setup_hook() = {};
        update::delete_marker(_get_app_data_dir());
        update::remove_lock(_get_app_data_dir());
    }
};

TEST_F(AppUpdateTest, AcceptedUpdateReachesTheScriptAndTheNextStartSkipsTheCheck) {
    {
        App app;
        // The login window waits for the check's decision.
        EXPECT_FALSE(app.root->isVisible());
        UpdatePromptWindow* prompt = nullptr;
        // The condition assigns the pointer as well as testing it, so prompt is set once the wait
        // succeeds. ASSERT stops the test on a timeout, before the pointer is used.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (prompt = visible_window<UpdatePromptWindow>("update_prompt")); },
            kWaitMs));
        EXPECT_FALSE(app.root->isVisible());

        fs::path launched;
        app._update_launcher = [&](const fs::path& script) { launched = script; };
        QTest::mouseClick(prompt->findChild<UpdatePromptButton*>("update_confirm"), Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return visible_named("update_progress") != nullptr; }, kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !launched.empty(); }, kWaitMs));

        // The script is ready for this installation; nothing has been replaced by the client.
        const std::string script = testing::read_whole_file(launched);
        EXPECT_NE(script.find("DST='" + install.string() + "'"), std::string::npos);
        // The App runs inside the test process, so the client's process id in the script is the
        // test's own.
        EXPECT_NE(script.find("CLIENT_PID=" + std::to_string(::getpid())), std::string::npos);
        EXPECT_EQ(testing::read_whole_file(install / "jorvo_go"), testing::stub_client("old"));
        EXPECT_TRUE(fs::exists(_get_app_data_dir() / update::LOCK_FILE));
        EXPECT_EQ(update::read_marker(_get_app_data_dir()).value("just_updated", false), true);
        EXPECT_TRUE(
            QTest::qWaitFor([] { return visible_named("update_progress") == nullptr; }, kWaitMs));
        const std::string log =
            testing::read_whole_file(work.path() / "home" / "jorvo_update_log.txt");
        // Each line is searched for on its own, so the order in the log is not checked.
        for (const char* line : {"Showing update prompt (アプリが進化しました)",
                                 "=== _do_update called ===", "status -> 解凍中", "Source exe OK",
                                 "_launch_update called"}) {
            EXPECT_NE(log.find(line), std::string::npos) << line;
        }
        fs::remove_all(launched.parent_path());
    }

    // The next start finds the hand-over note: the login window at once, no request to the site.
    const std::size_t requests = site.requested_paths().size();
    // The first App has left its scope by now, and the request count was taken just before this
    // start, so any new request would show in the comparison.
    App next;
    EXPECT_TRUE(next.root->isVisible());
    EXPECT_EQ(site.requested_paths().size(), requests);
    // The marker is used up by this start, so the check is skipped once and not on later starts.
    EXPECT_FALSE(fs::exists(_get_app_data_dir() / update::MARKER_FILE));
}

TEST_F(AppUpdateTest, LaterShowsLoginAndAnUnsignedRecordIsAnUpdateError) {
    {
        App app;
        UpdatePromptWindow* prompt = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (prompt = visible_window<UpdatePromptWindow>("update_prompt")); },
            kWaitMs));
        QTest::mouseClick(prompt->findChild<UpdatePromptButton*>("update_later"), Qt::LeftButton);
        // Checked without a wait: the click itself must bring up the login window.
        EXPECT_TRUE(app.root->isVisible());
        EXPECT_FALSE(fs::exists(_get_app_data_dir() / update::LOCK_FILE));
    }
    {
        // The App checks records against the site's key, so one signed with this other pair must
        // fail. Version 9.0 is above the running build, so the record is not passed over as old.
        const auto stranger = release::make_key_pair();
        site.put("/version.json", release::sign_record({{"version", "9.0"},
                                                        {"download_url", site.url("/x.zip")},
                                                        {"download_sha256", std::string(64, '0')}},
                                                       stranger.secret_hex));
        App app;
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = visible_message_box()); }, kWaitMs));
        // The title is compared with Japanese text, and this test sets no language, so it depends
        // on Japanese being in force.
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8("更新エラー"));
        EXPECT_EQ(box->text().toStdString(), L("upd_rec_bad_signature"));
        EXPECT_EQ(visible_named("update_prompt"), nullptr);
        box->accept();
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.root->isVisible(); }, kWaitMs));
    }
}

// A refusal is told in the user's language: an old record served again, to an English user.
TEST_F(AppUpdateTest, ReplayedRecordIsRefusedInTheUsersLanguage) {
    testing::LanguageGuard language;
    set_language("en");
    const auto now = static_cast<long long>(update::now_seconds());
    // Signed with the site's own key, so the signature holds and the dates decide. With now at
    // 1000000, the record is valid from 992800 to 999940 and ran out a minute ago.
    site.put("/version.json", site.sign({{"version", "9.0"},
                                         {"download_url", site.url("/x.zip")},
                                         {"download_sha256", std::string(64, '0')},
                                         {"issued_at", now - 7200},
                                         {"expires_at", now - 60}}));
    App app;
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = visible_message_box()); }, kWaitMs));
    EXPECT_EQ(box->windowTitle().toStdString(), "Update error");
    // Spelled out instead of fetched through L(), so the test fails if the message comes in
    // another language.
    EXPECT_EQ(box->text().toStdString(),
              "The release site's version record has expired. No update is made.");
    EXPECT_EQ(visible_named("update_prompt"), nullptr);
    box->accept();
    // A refused update must still let the user in: the login window follows once the box is
    // closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.root->isVisible(); }, kWaitMs));
}

}  // namespace
}  // namespace jorvo
