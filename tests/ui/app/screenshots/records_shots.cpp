/*
 * Drives an App that the caller has already logged in through its record list and its review
 * window, once in Japanese and once in English. Both functions set the language before opening a
 * window, wait for its background work, save it and close it before the next pass. They leave the
 * language on Japanese, whatever it was before. The review also replaces the engine environment,
 * which stays replaced after it returns.
 */
#include "records_shots.h"

#include <QApplication>
#include <QTest>
#include <cstdio>

#include "app/app.h"
#include "base/lang.h"
#include "core/sgf.h"
#include "engine/engine_environment.h"
#include "engine/network_files.h"
#include "shot_file.h"
#include "store/user_database.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/kifu_dialog.h"
#include "ui/dialogs/review_screen.h"

namespace jorvo::shots {

namespace {

// Finds the dialog among the visible top-level windows and returns the first one met, or null. A
// list left open from an earlier pass could be returned instead of the new one, hence the close at
// the end of each pass.
KifuDialog* shown_list() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<KifuDialog*>(w);
        if (dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

}  // namespace

// The two records are saved to the app's database before the list opens, with the user named first
// in one and second in the other, and they stay there afterwards.
bool shoot_record_list(App& app, const std::filesystem::path& out) {
    const std::string me = app.own_handle();
    const MoveHistory moves{MoveRecord::move(BLACK, 3, 3), MoveRecord::move(WHITE, 15, 15)};
    app.db->save_game_record(me, "1級", "sakura", "2級", "黒6目半勝ち", 6.5, moves);
    app.db->save_game_record("takeshi", "初段", me, "1級", "白中押し勝ち", 6.5, moves);
    bool ok = true;
    for (const char* lang : {"ja", "en"}) {
        set_language(lang);
        app.open_records_dialog();
        KifuDialog* list = shown_list();
        // The rows load in the background: choosing or sorting before busy() ends would work on an
        // unfinished list.
        if (!list || !QTest::qWaitFor([&] { return !list->busy(); }, 30000)) {
            std::fprintf(stderr, "record list: the list did not load\n");
            return false;
        }
        if (!list->rows().empty()) list->_choose(list->rows().front().id);
        list->_sort_by(1);
        list->_sort_by(1);
        ok &= save(list, out, std::string("records_") + lang);
        list->close();
        QTest::qWait(50);
    }
    set_language("ja");
    return ok;
}

bool shoot_review(App& app, const std::filesystem::path& record, const std::filesystem::path& out) {
    const SgfLoadResult loaded = load_sgf(record);
    if (!loaded) {
        std::fprintf(stderr, "review: %s\n", loaded.error.c_str());
        return false;
    }
    // The whole-game analysis of the network engine: the shared KataGo network in the KataGo
    // data folder of a home of its own, as a download would leave it.
    namespace fs = std::filesystem;
    // Starts from the current environment and changes just the engine and home folders, so the
    // other settings carry over.
    EngineEnvironment engines = engine_environment();
    engines.engine_dir = fs::path(JORVO_STAGE_DIR) / "katago";
    const fs::path network = fs::path(JORVO_SHARED_DATA_DIR) / "katago/network" /
                             "g170-b6c96-s175395328-d26788732.bin.gz";
    engines.home_dir = fs::temp_directory_path() / "jorvo_review_shots_home";
    const fs::path data = user_katago_data_dir(engines.home_dir, engines.data_dir_name);
    std::error_code ec;
    fs::create_directories(data, ec);
    // Overwriting lets a later run reuse the same temporary home. With an error code passed in, a
    // failure gives false instead of an exception, and a folder that could not be made shows up
    // here too.
    if (!fs::copy_file(network, data / network.filename(), fs::copy_options::overwrite_existing,
                       ec)) {
        std::fprintf(stderr, "review: no KataGo network at %s\n", network.c_str());
        return false;
    }
    set_engine_environment(engines);
    const MoveHistory& moves = loaded.record->moves;
    bool ok = true;
    for (const char* lang : {"ja", "en"}) {
        set_language(lang);
        // The second language reopens with the analysis the first one made.
        if (!app.open_review_screen(moves, App::review_meta_of(*loaded.record)) ||
            !app._review_screen) {
            std::fprintf(stderr, "review: the window did not open\n");
            return false;
        }
        ReviewScreen& window = *app._review_screen;
        window.resize(760, 980);
        if (!window.analysis().complete()) window.toggle_analysis();
        // Analysis may take up to 15 minutes. It can also stop without being complete, so both
        // conditions are checked.
        if (!QTest::qWaitFor([&] { return !window.analysing(); }, 900000) ||
            !window.analysis().complete()) {
            std::fprintf(stderr, "review: the analysis did not finish\n");
            return false;
        }
        // Steps count from the start of the record: 100 moves, a milestone, then 40 more and a
        // second milestone at move 140.
        window.nav_first();
        window.nav_step(100);
        window.mark_milestone();
        window.nav_step(40);
        window.mark_milestone();
        window.toggle_candidates();
        // Missing hints make the result false but do not end the run, so the picture still shows
        // what the window looked like.
        if (!QTest::qWaitFor([&] { return window.hints().size() == 3u; }, 60000)) {
            std::fprintf(stderr, "review: no hints (%s)\n", window.status_text().c_str());
            ok = false;
        }
        QTest::qWait(200);
        ok &= save(&window, out, std::string("review_") + lang);
        // The saved status, with a long file name that must keep its end.
        const fs::path saved = engines.home_dir / "a-long-name-of-the-reviewed-game-2027-01-04.sgf";
        if (!window.save_record(saved)) {
            std::fprintf(stderr, "review: the record was not saved\n");
            ok = false;
        }
        QTest::qWait(100);
        ok &= save(&window, out, std::string("review_saved_") + lang);
        window.close();
        QTest::qWait(100);
    }
    set_language("ja");
    return ok;
}

}  // namespace jorvo::shots
