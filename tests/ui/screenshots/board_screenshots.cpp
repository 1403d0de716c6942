// Draws the game screen in the states worth reviewing and writes one PNG per state, theme and
// language. Run under a real X server (Xvfb) by scripts/screenshots-board.
// Usage: ui_board_screenshots OUTPUT_DIR

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/lang.h"
#include "base/theme.h"
#include "core/sgf.h"
#include "ui/board/go_board.h"
#include "ui/effects/fireworks.h"
#include "ui/post_to_ui.h"
#include "ui/resource_paths.h"

namespace {

using namespace jorvo;

// A controller that can open every dialog, so the toolbar looks as it does in the program.
class ShowcaseHost : public BoardHost {
  public:
    bool has_dialog(BoardDialog) const override { return true; }
    // Only these two answers differ from the base class; for everything else the board gets
    // BoardHost's own behaviour.
    bool _is_local_sim() const override { return true; }
};

// `name` ends up in the file name, so it must be unique among the scenes or one picture overwrites
// another. `prepare` gets a board that is already shown and has its players set.
struct Scene {
    const char* name;
    std::function<void(GoBoard&)> prepare;
};

// `scene` is not owned: it points into the array in main(), which has to outlive the shooter.
struct Shot {
    std::string theme;
    std::string language;
    const Scene* scene;
};

// Takes the shots one after another from the event loop: build the screen, let it lay out and
// draw, prepare the state, let it settle, grab, then the next one.
class Shooter {
  public:
    Shooter(QString dir, std::vector<Shot> shots)
        : dir_(std::move(dir)), shots_(std::move(shots)) {}

    // Starts the shot at index_, or ends the program when none is left. The steps next(),
    // prepare() and grab() each post the following one, so the event loop can lay out and paint in
    // between.
    void next() {
        if (index_ >= shots_.size()) {
            QApplication::quit();
            return;
        }
        const Shot& shot = shots_[index_];
        // Theme and language are set before the board is constructed, so that it is built with
        // them from the start.
        set_theme(shot.theme);
        set_language(shot.language);
        window_ = std::make_unique<QMainWindow>();
        window_->resize(860, 980);
        // The window owns the board, so board_ is valid only until window_ is reset in grab().
        board_ = new GoBoard(window_.get(), &host_);
        window_->setCentralWidget(board_);
        window_->show();
        post_to_ui([this] { prepare(); }, 400);
    }

  private:
    void prepare() {
        board_->set_players("藤沢 秀行", "九段", "Lee Sedol", "9d");
        shots_[index_].scene->prepare(*board_);
        post_to_ui([this] { grab(); }, 300);
    }

    void grab() {
        const Shot& shot = shots_[index_];
        // The dark Japanese picture of the midgame scene becomes board_midgame_dark_ja.png in the
        // output folder.
        const QString file = QString("%1/board_%2_%3_%4.png")
                                 .arg(dir_, shot.scene->name, QString::fromStdString(shot.theme),
                                      QString::fromStdString(shot.language));
        // A failed write is reported and the run goes on with the next shot; the exit code does
        // not reflect it.
        if (!window_->grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        }
        // Clock and fireworks are stopped while the board still exists, since the reset below
        // destroys it together with its window.
        board_->_stop_timer();
        if (board_->_fireworks) board_->_fireworks->stop();
        window_.reset();
        ++index_;
        // Posted rather than called, so the shots do not nest on the stack.
        post_to_ui([this] { next(); });
    }

    QString dir_;
    std::vector<Shot> shots_;
    std::size_t index_ = 0;
    ShowcaseHost host_;
    std::unique_ptr<QMainWindow> window_;
    GoBoard* board_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Between two shots no window exists, and Qt's default of quitting with the last window could
    // end the run after the first picture.
    QApplication::setQuitOnLastWindowClosed(false);
    // Checked after QApplication is constructed, because that removes Qt's own options, such as
    // -platform, from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_board_screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    set_ui_install_dir(JORVO_STAGE_DIR);
    // Two scenes hold this record by reference, so it must live until app.exec() returns.
    const auto record =
        load_sgf(std::filesystem::path(JORVO_SHARED_DATA_DIR) / "sgf/real/yenw-0002.sgf");
    if (!record) {
        std::fprintf(stderr, "cannot read the sample record: %s\n", record.error.c_str());
        return 1;
    }
    const Scene scenes[] = {
        {"start", [](GoBoard&) {}},
        {"midgame",
         [&record](GoBoard& b) {
             b.load_sgf_to_board(record.record->moves, record.record->metadata);
             b._replay_to(137);
         }},
        {"byoyomi",
         [](GoBoard& b) {
             b.setup_network_game(BLACK, 0, 30, 3, 6.5, "byoyomi", 10, true);
             b.handle_network_move(3, 3);
             b.handle_network_move(15, 15);
             b.handle_network_move(16, 3);
             b.handle_network_move(2, 15);
             // The clock is stepped by hand to a fixed reading. tick() gets only the clock, hence
             // the explicit refresh of the display afterwards.
             for (int i = 0; i < 23; ++i) tick(*b.clock_of(BLACK));
             b._update_time_display();
         }},
        {"resign",
         [](GoBoard& b) {
             b.setup_network_game(BLACK, 600, 30, 5, 6.5, "byoyomi", 10, true);
             b.handle_network_move(15, 3);
             b.handle_network_move(3, 15);
             b.handle_network_move(2, 3);
             b.handle_network_move(16, 16);
             b._resign();
         }},
        {"fireworks",
         [&record](GoBoard& b) {
             b.load_sgf_to_board(record.record->moves, record.record->metadata);
             // With a fixed seed and no timer, the 48 frames run by hand give the same burst each
             // time, and it stays put while the shot settles.
             b._fireworks = launch_fireworks(b.canvas, 6.0, {.seed = 7, .run_timer = false});
             for (int i = 0; i < 48; ++i) b._fireworks->run_frame();
         }},
    };
    std::vector<Shot> shots;
    for (const char* theme : {"light", "dark"}) {
        for (const char* language : {"ja", "en"}) {
            // The loop variable is a reference, so the stored address is that of the array
            // element. Two themes, two languages and five scenes make 20 shots.
            for (const Scene& scene : scenes) shots.push_back({theme, language, &scene});
        }
    }
    Shooter shooter(dir, std::move(shots));
    // Posted so that it runs inside app.exec(): a quit() issued before the loop starts would have
    // no effect.
    post_to_ui([&shooter] { shooter.next(); });
    return app.exec();
}
