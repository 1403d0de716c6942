// App: where the main window goes on each screen, remembered per screen and, for the game
// screen, per user.

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <algorithm>

#include "app/app.h"
#include "base/constants.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/server_settings.h"
#include "store/window_settings.h"
#include "ui/board/go_board.h"
#include "ui/screens/register_screen.h"
#include "ui/window_geometry.h"

namespace jorvo {

namespace {

// A size fraction from the settings already fetched; never waits for the server.
double cached_ratio(const char* key, double fallback) {
    const auto settings = server_settings_snapshot();
    // Settings not fetched yet, a value that is no object, a missing key and a value that is no
    // number all end in the fallback, so callers need no check of their own.
    if (!settings || !settings->is_object() || !settings->contains(key)) return fallback;
    return setting_as_number((*settings)[key]).value_or(fallback);
}

// The primary screen's work area, or the screen itself (each side at least 1) without one.
WorkAreaRect work_area_or_screen() {
    if (auto area = get_primary_work_area_rect()) return *area;
    WorkAreaRect rect;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        rect.width = screen->geometry().width();
        rect.height = screen->geometry().height();
    }
    rect.width = std::max(1, rect.width);
    rect.height = std::max(1, rect.height);
    return rect;
}

}  // namespace

// The width follows from the height, not from the work area's width. With an area of 1920 by 1000
// at 0,0, `fh` 0.5 and `fw` 0.75, the height is 500, the width 375, x is 772 and y is 250. Both
// sides are at least 320 at first.
WindowPlacement initial_game_placement(int left, int top, int work_width, int work_height,
                                       double fh, double fw) {
    WindowPlacement p;
    p.height = std::max(320, static_cast<int>(work_height * fh));
    p.width = std::max(320, static_cast<int>(p.height * fw));
    // A window wider than the area starts at its left edge instead of being centred to a negative
    // offset.
    p.x = left + std::max(0, (work_width - p.width) / 2);
    // A fraction this close to 1 means full height: the window sits at the top and takes exactly
    // the work height, even below the 320 minimum. The width keeps the value computed before that.
    if (fh >= 0.999) {
        p.y = top;
        p.height = work_height;
    } else {
        p.y = top + std::max(0, (work_height - p.height) / 2);
    }
    return p;
}

std::string computed_game_geometry_text(int work_height, double fh, double fw) {
    // Fractions come from settings and may be out of range; clamping keeps a zero or negative one
    // from collapsing the window and one above 1 from exceeding the work height.
    fh = std::clamp(fh, 0.1, 1.0);
    fw = std::clamp(fw, 0.1, 1.0);
    int h = static_cast<int>(work_height * fh);
    int w = static_cast<int>(h * fw);
    // The smallest width that shows the whole board: a margin on both sides plus the gaps between
    // lines, one fewer than the lines. The height gets at least 120 more than this.
    const int min_w = 2 * MARGIN + CELL_SIZE * (BOARD_SIZE - 1);
    w = std::max(w, min_w);
    h = std::max(h, min_w + 120);
    return std::to_string(w) + "x" + std::to_string(h);
}

std::string App::_computed_initial_game_geometry() const {
    WorkAreaRect area = work_area_or_screen();
    // A work area under 320 by 240 is taken as unusable and the full screen size stands in for it.
    if (area.width < 320 || area.height < 240) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            area.width = std::max(1, screen->geometry().width());
            area.height = std::max(1, screen->geometry().height());
        }
    }
    return computed_game_geometry_text(
        area.height, cached_ratio("board_frame_height", GAME_WINDOW_INITIAL_HEIGHT_FRACTION),
        cached_ratio("board_frame_width", GAME_WINDOW_INITIAL_WIDTH_FRACTION));
}

// Saving and placing both go through this key, so they meet the same entry. On the game screen the
// handle "abc" gives "game_abc"; without a user, or with an empty handle, the plain "game" entry
// is shared.
std::string App::geometry_screen_name(const std::string& screen_name) const {
    if (screen_name == "game" && current_user && !current_user->handle_name.empty()) {
        return "game_" + current_user->handle_name;
    }
    return screen_name;
}

void App::_save_geometry() {
    // `_current_screen` changes only at the end of `_apply_geometry`, so to keep the old screen's
    // placement this must be called before the next screen is applied.
    _save_geometry(_current_screen);
}

void App::_save_geometry(const std::string& screen_name) {
    // Until the window has been shown, its size is not one the user has seen, and storing it would
    // overwrite the remembered placement.
    if (!root_shown_) return;
    try {
        WindowSettings settings(_get_app_data_dir() / "ui_settings.db",
                                geometry_screen_name(screen_name));
        save_window(settings, root);
    } catch (const std::exception& e) {
        logging::channel("app")->debug("Saving the window geometry failed: {}", e.what());
    }
}

void App::fit_game_height_to_board(WindowPlacement& placement, const WorkAreaRect& area) const {
    // The window's width limits the board; a taller window would only add a blank band under
    // it. Measured on the laid-out window: what is not canvas keeps its height.
    if (!go_board || !go_board->canvas || !root->isVisible()) return;
    const int canvas_height = go_board->canvas->height();
    if (canvas_height <= 0) return;
    // With a window 900 high and a canvas 700 high, 200 is chrome. If the canvas width calls for a
    // height of 620, 820 is wanted, and a placement of 900 shrinks to that. A placement is never
    // made taller here.
    const int chrome = root->height() - canvas_height;
    const int wanted = chrome + go_board->canvas_height_for_width(go_board->canvas->width());
    if (wanted >= placement.height) return;
    // Must be read before the height changes, since it compares with the full area. A full-height
    // window stays at the top after shrinking; others are centred again.
    const bool at_top = placement.y == area.top && placement.height == area.height;
    placement.height = std::max(wanted, root->minimumHeight());
    if (!at_top) placement.y = area.top + std::max(0, (area.height - placement.height) / 2);
}

namespace {
// Long enough for a drag on the window's edge to be over.
constexpr int kBoardHeightFollowMs = 400;
}  // namespace

void App::_follow_board_height_soon() {
    // Each call drops the pending job and starts the wait anew, so a series of resize events leads
    // to one adjustment after the last of them.
    _board_height_job.cancel();
    _board_height_job = after(kBoardHeightFollowMs, [this] { _follow_board_height(); });
}

void App::_follow_board_height() {
    // The job runs later, when the app may have closed or moved to another screen, so everything
    // is checked again.
    if (closed_ || _current_screen != "game" || !go_board || !go_board->canvas) return;
    // A maximized or full-screen window keeps its size even if there is a blank band.
    if (!root->isVisible() || root->isMaximized() || root->isFullScreen()) return;
    const int canvas_height = go_board->canvas->height();
    if (canvas_height <= 0) return;
    const int chrome = root->height() - canvas_height;
    const int wanted =
        std::max(chrome + go_board->canvas_height_for_width(go_board->canvas->width()),
                 root->minimumHeight());
    // Only shrinks, and one spare pixel is tolerated: with 820 wanted, 821 stays and 822 becomes
    // 820. The width is untouched, so the canvas width the height was derived from still holds.
    if (root->height() > wanted + 1) root->resize(root->width(), wanted);
}

void App::_apply_geometry(const std::string& screen_name) {
    std::string fallback = "500x400";
    if (screen_name == "register") {
        fallback = std::to_string(RegisterScreen::DEFAULT_WIDTH) + "x" +
                   std::to_string(RegisterScreen::DEFAULT_HEIGHT);
    } else if (screen_name == "game") {
        fallback = _computed_initial_game_geometry();
    }
    try {
        WindowSettings settings(_get_app_data_dir() / "ui_settings.db",
                                geometry_screen_name(screen_name));
        // Tells a remembered placement from a first visit. Only a game screen with nothing stored
        // is placed by the computation below; otherwise the restored placement stands.
        const bool stored = settings.load("geometry").is_string();
        restore_window(settings, root, fallback);
        if (screen_name == "game" && !stored) {
            const WorkAreaRect area = work_area_or_screen();
            WindowPlacement p = initial_game_placement(
                area.left, area.top, area.width, area.height,
                cached_ratio("board_frame_height", GAME_WINDOW_INITIAL_HEIGHT_FRACTION),
                cached_ratio("board_frame_width", GAME_WINDOW_INITIAL_WIDTH_FRACTION));
            // Resized twice on purpose: the first gives the canvas its new width, from which the
            // fitting step measures the board, and the second applies the reduced height. The move
            // comes last because fitting may also change y.
            root->resize(p.width, p.height);
            fit_game_height_to_board(p, area);
            root->resize(p.width, p.height);
            root->move(p.x, p.y);
        }
    } catch (const std::exception& e) {
        logging::channel("app")->debug("Placing the window failed: {}", e.what());
    }
    // Set even when placing failed, so later saves go under the screen now shown.
    _current_screen = screen_name;
}

}  // namespace jorvo
