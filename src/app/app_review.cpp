// App: the review window, its engine and its route to the server's judge, and the whole-game
// analyses it makes, kept on this machine for later reviews and for the records saved or
// downloaded afterwards.

#include <QFileDialog>
#include <QMainWindow>

#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "core/sgf.h"
#include "core/sgf_game_info.h"
#include "engine/engine_environment.h"
#include "engine/kata_capability.h"
#include "engine/katago_analysis.h"
#include "engine/katago_files.h"
#include "engine/review_advisor.h"
#include "net/api_review.h"
#include "store/analysed_game_key.h"
#include "store/user_database.h"
#include "store/window_settings.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/review_screen.h"
#include "ui/sound/sound.h"

namespace jorvo {

namespace {

// Opens the review window and keeps the game analyses it delivers. The overload without arguments
// picks moves and header data from the board; the other closes an earlier window, looks up a
// stored analysis and hands the new window its engine, judge and callbacks in one source object.
// Finished analyses come back through on_analysed to _keep_analysis, and known_analysis finds them
// again for later reviews and for SGF text. Moves, setup stones and komi together form the lookup
// key, so saving and finding must use the same three.
auto log() {
    return logging::channel("review");
}

}  // namespace

App::ReviewMeta App::review_meta_of(const SgfRecord& record) {
    return sgf_game_info_of(record);
}

std::optional<GameAnalysis> App::known_analysis(const MoveHistory& moves, const SetupStones& setup,
                                                double komi) const {
    // This run's map is asked first, as it also holds analyses that never reached the database.
    const auto found = _review_analyses.find(analysed_game_key(moves, setup, komi));
    if (found != _review_analyses.end()) return found->second;
    if (!db) return std::nullopt;
    return db->find_game_analysis(moves, setup, komi);
}

void App::_keep_analysis(const MoveHistory& moves, const SetupStones& setup, double komi,
                         const GameAnalysis& analysis) {
    // Written before the database is tried, so a failed save still leaves the analysis for this
    // run; a newer analysis of the same game replaces the older.
    _review_analyses[analysed_game_key(moves, setup, komi)] = analysis;
    if (!db || !db->save_game_analysis(moves, setup, komi, analysis)) {
        log()->info("review: the analysis is kept for this run only");
    }
}

std::string App::with_known_analysis(const std::string& sgf) const {
    const SgfRecord record = _parse_sgf_text(sgf);
    // A record without moves, or one that already has a JA property, is returned as the very text
    // that came in, as is one with no known analysis.
    if (record.moves.empty() || record.metadata.count("JA") > 0) return sgf;
    SgfGameInfo info = review_meta_of(record);
    auto analysis = known_analysis(record.moves, info.setup, info.komi);
    if (!analysis) return sgf;
    info.analysis = std::move(analysis);
    return build_sgf(record.moves, info);
}

bool App::open_review_screen() {
    if (!go_board) return false;
    const GoBoard& board = *go_board;
    // While a game is stepped through, the replayed moves are reviewed; with no replay, or an
    // empty one, the board's own move list is.
    const MoveHistory& moves = board._reviewing && !board._replay_history.empty()
                                   ? board._replay_history
                                   : board.game.move_history;
    // The opened record's header counts only while the board still shows the same moves and setup;
    // otherwise the board's names, ranks and komi are used.
    if (_board_record && _board_record->shown == moves &&
        _board_record->record.setup == board.game.setup) {
        // A record gone over on the board: its own header and analysis, not the panels' (which
        // keep an earlier game's ranks when the record names none).
        ReviewMeta meta = review_meta_of(_board_record->record);
        // Without a KM property the record states no komi, so the board's value stands in.
        if (_board_record->record.metadata.count("KM") == 0) meta.komi = board._komi;
        return open_review_screen(moves, meta);
    }
    ReviewMeta meta;
    meta.black_name = board.black_name;
    meta.white_name = board.white_name;
    meta.black_rank = board.black_rank;
    meta.white_rank = board.white_rank;
    meta.komi = board._komi;
    meta.setup = board.game.setup;
    return open_review_screen(moves, meta);
}

bool App::open_review_screen(const MoveHistory& moves, const ReviewMeta& meta) {
    // Comes before the check for moves, so even a call with an empty game closes the window that
    // was open.
    close_review_screen();
    if (moves.empty()) {
        log()->info("review screen: no moves to review");
        return false;
    }
    // Copies for the judge callback, which then reads nothing from App when it is called.
    const std::string base = api_base_url();
    const std::string token = _auth_token;
    const std::string handle = own_handle();

    ReviewScreenSource source;
    source.moves = moves;
    source.game = meta;
    // An analysis that came with the record wins over a stored one.
    if (!source.game.analysis) source.game.analysis = known_analysis(moves, meta.setup, meta.komi);
    // The engine is started inside a callable, so the advisor decides when that happens, and an
    // exception from start() reaches it there.
    source.advisor = std::make_shared<ReviewAdvisor>(
        [] {
            auto engine = std::make_shared<KataGoAnalysisEngine>();
            engine->start();
            return engine;
        },
        [base, token, handle](const EngineMoveList& list, double komi) {
            return net::api_review_judge(base, token, handle, list, komi);
        },
        [] {
            // The figure kept from the capability report; measuring here would hold up the
            // first evaluation for minutes.
            const auto exe = katago_paths(engine_environment().engine_dir).exe;
            return engine_speed(_kata_cap_path(), exe, [] { return std::optional<double>(); })
                .value_or(0.0);
        });
    if (installed_network_path(engine_environment()))
        source.game_analysis_visits = GAME_ANALYSIS_VISITS;
    if (_ws) source.settings = std::make_unique<WindowSettings>(_ws->db_path(), "review_screen");
    source.stone_sound = [] { play_stone_click(); };
    // Setup and komi are captured by value: meta may be a local of the other overload, gone by the
    // time an analysis is reported.
    source.on_analysed = [this, setup = meta.setup, komi = meta.komi](
                             const MoveHistory& analysed, const GameAnalysis& analysis) {
        _keep_analysis(analysed, setup, komi, analysis);
    };
    source.choose_save_path = [this](std::function<void(const std::filesystem::path&)> then) {
        auto* dialog =
            new QFileDialog(_review_screen, QString::fromStdString(L("file_save_title")));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setNameFilters({"SGF files (*.sgf)", "All files (*)"});
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an ending gets one: "game" is saved as "game.sgf".
        dialog->setDefaultSuffix("sgf");
        // A cancelled dialog emits no fileSelected, so the callback is then not called.
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [then = std::move(then)](const QString& file) {
                             if (!file.isEmpty()) then(std::filesystem::path(file.toStdString()));
                         });
        // open() returns at once, which is why the path is handed on through a callback.
        dialog->open();
    };
    source.on_closed = [this](QWidget* window) {
        // The comparison keeps a late report from an earlier window from clearing the pointer to a
        // newer one.
        if (_review_screen == window) _review_screen = nullptr;
        _refresh_availability();
    };
    try {
        // close_review_screen has already cleared the pointer, so it stays null if the constructor
        // throws.
        _review_screen = new ReviewScreen(root, std::move(source));
    } catch (const std::exception& e) {
        log()->warn("review screen failed: {}", e.what());
        return false;
    }
    // Needs the pointer set first: _refresh_availability counts an open review window as busy.
    _refresh_availability();
    return true;
}

void App::close_review_screen() {
    if (_review_screen) _review_screen->close();
    // on_closed may already have done this during close(); clearing here covers a report that
    // comes later.
    _review_screen = nullptr;
}

}  // namespace jorvo
