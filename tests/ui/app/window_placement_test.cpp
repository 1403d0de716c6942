// Where the windows open, measured on the real controller offscreen: the first game window is
// as tall as its board needs (no blank band under it), and the dialogs open centred on the main
// window, or on the screen while the main window is still hidden (the update check).

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "app/app.h"
#include "base/lang.h"
#include "base/paths.h"
#include "core/sgf.h"
#include "net/update_marker.h"
#include "release_site.h"
#include "test_files.h"
#include "ui/board/board_canvas.h"
#include "ui/board/board_geometry.h"
#include "ui/board/go_board.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;
constexpr int kWaitMs = 30000;

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

QWidget* other_visible_window(const QWidget* main) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != main && w->isVisible()) return w;
    }
    return nullptr;
}

void close_other_windows(const QWidget* main) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != main && w->isVisible()) w->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The centres and edges may differ by a window frame's width at most; a window larger than the room
// the screen leaves it beside the main window is moved onto the screen, its top-left corner first.
void expect_centred(const QRect& window, QRect over, const std::string& what) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_GE(window.left(), area.left()) << what << " off the screen";
    EXPECT_GE(window.top(), area.top()) << what << " off the screen";
    if (window.width() <= area.width()) {
        EXPECT_LE(window.right(), area.right() + 4) << what << " off the screen";
        const int centre_x = std::clamp(over.center().x(), area.left() + window.width() / 2,
                                        area.right() - window.width() / 2);
        over.moveLeft(over.left() + centre_x - over.center().x());
    } else {
        over = QRect(area.left(), over.top(), window.width(), over.height());
    }
    if (window.height() <= area.height()) {
        EXPECT_LE(window.bottom(), area.bottom() + 4) << what << " off the screen";
        const int centre_y = std::clamp(over.center().y(), area.top() + window.height() / 2,
                                        area.bottom() - window.height() / 2);
        over.moveTop(over.top() + centre_y - over.center().y());
    } else {
        over = QRect(over.left(), area.top(), over.width(), window.height());
    }
    EXPECT_LE(std::abs(window.center().x() - over.center().x()), 4)
        << what << " at x " << window.x() << ", " << window.width() << " wide, over x " << over.x()
        << ", " << over.width() << " wide";
    EXPECT_LE(std::abs(window.center().y() - over.center().y()), 4)
        << what << " at y " << window.y() << ", " << window.height() << " high, over y " << over.y()
        << ", " << over.height() << " high";
}

void log_in(App& app, const char* handle) {
    app.on_login_success(normalise_login_user(
        {{"handle_name", handle}, {"elo", 1500}, {"language", "ja"}}, get_language()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.login_in_progress(); }, kWaitMs));
    ASSERT_NE(app.go_board, nullptr);
    QTest::qWait(300);  // the board's size follows its canvas after a short debounce
    settle();
}

TEST(WindowPlacementTest, TheFirstGameWindowIsAsTallAsItsBoardWithRoomForTheNavigationBar) {
    App app;
    log_in(app, "placer");
    GoBoard& board = *app.go_board;
    const int canvas_width = board.canvas->width();
    const int canvas_height = board.canvas->height();

    // The board takes the whole width; under it stays no more than the navigation bar needs.
    EXPECT_EQ(board.geometry.cell_size, canvas_width / (BOARD_SIZE + 1));
    const int room = GoBoard::NAV_BAR_GAP + board.nav_bar_height() + 2;
    EXPECT_LE(canvas_height - board_bottom(board.geometry), room)
        << "a blank band " << canvas_height - wood_area(board.geometry).y2
        << " pixels high under the board of a canvas " << canvas_width << "x" << canvas_height;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LT(app.root->height(), static_cast<int>(area.height() * 0.78));
    EXPECT_LE(std::abs(app.root->frameGeometry().center().y() - area.center().y()), 4);

    // Going through a record, the navigation bar sits under the board, inside the window.
    board.show_nav_bar();
    settle();
    const QRect bar = board.nav_frame->geometry();
    EXPECT_GE(bar.top(), board.canvas->y() + board_bottom(board.geometry));
    EXPECT_LE(bar.bottom(), board.height());
    board.hide_nav_bar();

    // Made taller by the user, it goes back to the height its board needs.
    const QSize fitted = app.root->size();
    app.root->resize(fitted.width(), fitted.height() + 220);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.root->height() <= fitted.height() + 1; }, 3000))
        << "a blank band of " << app.root->height() - fitted.height() << " pixels stays";
    EXPECT_EQ(app.root->width(), fitted.width());
    app._on_app_close();
}

// A data folder of its own for one test: no window keeps a place stored by an earlier one.
class FreshDataFolder {
  public:
    FreshDataFolder() : before_(std::getenv("APPDATA") ? std::getenv("APPDATA") : "") {
        setenv("APPDATA", folder_.path().c_str(), 1);
    }
    ~FreshDataFolder() { setenv("APPDATA", before_.c_str(), 1); }

  private:
    testing::TempDir folder_;
    std::string before_;
};

TEST(WindowPlacementTest, DialogsOpenCentredOnTheMainWindowAndOnTheScreen) {
    FreshDataFolder data;
    App app;
    log_in(app, "centred");
    GoBoard& board = *app.go_board;
    app.root->move(250, 100);  // off the screen's centre, where a dialog still fits on it
    settle();
    const nlohmann::json offer = {
        {"name", "visitor"},     {"rank", "1級"},    {"elo", 1500}, {"main_time", 600},
        {"byo_time", 30},        {"byo_periods", 5}, {"komi", 6.5}, {"time_control", "byoyomi"},
        {"fischer_increment", 0}};
    const std::vector<std::pair<const char*, std::function<void()>>> openers = {
        {"match dialog", [&] { board._open_match_dialog(); }},
        {"offers dialog", [&] { app._show_offer(offer, "10.0.0.9"); }},
        {"robot conditions", [&] { app._show_ai_bot_settings(); }},
        {"record list", [&] { board._open_kifu_dialog(); }},
        {"running games", [&] { board._open_spectator_dialog(); }},
        {"review",
         [&] {
             const SgfLoadResult loaded =
                 load_sgf(std::string(JORVO_SHARED_DATA_DIR) + "/sgf/real/gnugo-0001.sgf");
             ASSERT_TRUE(loaded) << loaded.error;
             app.open_review_screen(loaded.record->moves, App::review_meta_of(*loaded.record));
         }},
    };
    for (const auto& [what, open] : openers) {
        open();
        settle();
        QWidget* dialog = other_visible_window(app.root);
        ASSERT_NE(dialog, nullptr) << what << " did not open";
        expect_centred(dialog->frameGeometry(), app.root->frameGeometry(), what);
        close_other_windows(app.root);
        app._offer_dialog_open = false;
    }
    app._on_app_close();
}

// A refused update is told before the login window shows: the box is centred on the screen
// where the update windows are, not put in its corner by a main window that has no place yet.
TEST(WindowPlacementTest, TheUpdateErrorBoxIsCentredWhileTheMainWindowIsHidden) {
    testing::TempDir work;
    testing::ReleaseSite site;
    const auto stranger = release::make_key_pair();
    site.put("/version.json", release::sign_record({{"version", "9.0"},
                                                    {"download_url", site.url("/x.zip")},
                                                    {"download_sha256", std::string(64, '0')}},
                                                   stranger.secret_hex));
    update::delete_marker(_get_app_data_dir());
    App::update_setup_hook() = [&](update::UpdateSetup& setup) {
        setup.check_url = site.url("/version.json");
        setup.public_key_hex = site.public_key();
        setup.ca_file = site.ca_file();
        setup.install_dir = work.path();
        setup.executable = work.path() / "jorvo_go";
        setup.home_dir = work.path();
    };
    {
        App app;
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                box = qobject_cast<QMessageBox*>(other_visible_window(app.root));
                return box != nullptr;
            },
            kWaitMs));
        EXPECT_FALSE(app.root->isVisible());
        expect_centred(box->frameGeometry(), QGuiApplication::primaryScreen()->geometry(),
                       "update error box");
        box->accept();
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.root->isVisible(); }, kWaitMs));
    }
    App::update_setup_hook() = {};
    update::delete_marker(_get_app_data_dir());
    update::remove_lock(_get_app_data_dir());
}

}  // namespace
}  // namespace jorvo
