// App: the File commands (new, open, save, save as, exit) with SGF files.

#include <QFileDialog>
#include <QMainWindow>

#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "core/sgf.h"
#include "core/sgf_tree.h"
#include "ui/board/go_board.h"
#include "ui/widgets/message_box.h"

namespace jorvo {

namespace {

// Runs the File commands on the board, reading and writing SGF text. New and Open first check that
// no network game is running; Open checks again once a file is picked, because its dialog does not
// block and the game state can change meanwhile. An opened record goes to the board and is also
// kept in `_board_record` with its source text, so a later save can tell whether the board still
// shows it and keep what the file held. `_current_file_path` changes only after a successful load
// or save and decides whether Save writes at once or asks for a name.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The dialog deletes itself when it closes, so callers connect to it, open it and keep no pointer.
// Save mode accepts a name that does not exist yet and adds "sgf" when none is typed; open mode
// takes only an existing file.
QFileDialog* sgf_dialog(QWidget* parent, const std::string& title, bool save) {
    auto* dialog = new QFileDialog(parent, QString::fromStdString(title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilters({"SGF files (*.sgf)", "All files (*)"});
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) dialog->setDefaultSuffix("sgf");
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

std::filesystem::path to_path(const QString& file) {
    return std::filesystem::path(file.toStdString());
}

}  // namespace

// A network game counts from its start until it is over. Local play, a finished game and a watched
// game do not, so New and Open stay usable there.
bool App::_game_running() const {
    return go_board && go_board->net_mode && !go_board->game.game_over && !go_board->_spectating;
}

// True means the command must stop; the user has already been told why, so callers just return.
bool App::_refuse_during_game() {
    if (!_game_running()) return false;
    logging::channel("app")->info("Refused while a game is running: it would end the game");
    show_info(root, qs(L("game_running_title")), qs(L("game_running_refused")));
    return true;
}

// New would abandon the game on the board, which the server counts as a resignation: the
// Resign button is the way to give a game up.
void App::_file_new() {
    if (_refuse_during_game()) return;
    _reset_to_initial();
}

void App::_file_open() {
    if (_refuse_during_game()) return;
    QFileDialog* dialog = sgf_dialog(root, L("file_open_title"), false);
    // Connected before `open()`, which returns at once: the lambda runs later, when a file is
    // chosen, and not at all if the dialog is cancelled.
    QObject::connect(dialog, &QFileDialog::fileSelected, root, [this](const QString& file) {
        if (!file.isEmpty()) _open_sgf_file(to_path(file));
    });
    dialog->open();
}

bool App::_open_sgf_file(const std::filesystem::path& path) {
    // A game may have started while the file dialog was open.
    if (_refuse_during_game()) return false;
    // Loading finishes before anything on the board is touched, so an unreadable file leaves both
    // the current position and the remembered path as they were.
    const SgfLoadResult loaded = load_sgf(path);
    if (!loaded) {
        logging::channel("app")->info("Opening {} failed: {}", path.string(), loaded.error);
        show_error(root, qs(L("msg_error")), qs(L("file_open_failed", loaded.error)));
        return false;
    }
    _load_record_to_board(*loaded.record, loaded.text);
    _current_file_path = path;
    return true;
}

void App::_load_record_to_board(const SgfRecord& record, std::string text) {
    if (!go_board) return;
    // The listener and any LAN connection end before the board is replaced. Otherwise a peer's
    // move or an incoming offer could still act on the opened record.
    _stop_match_listener();
    _stop_lan_game();
    // The record's own ranks are texts it keeps.
    _rank_maker = nullptr;
    go_board->load_sgf_to_board(record.moves, record.metadata, record.setup);
    // `_replay_history` is copied after the load, as the board holds it. `_do_save` compares
    // against this copy to see whether the moves have changed since.
    _board_record = BoardRecord{record, go_board->_replay_history, std::move(text)};
}

void App::_file_save() {
    if (_current_file_path) {
        _do_save(*_current_file_path);
    } else {
        _file_save_as();
    }
}

void App::_file_save_as() {
    QFileDialog* dialog = sgf_dialog(root, L("file_save_title"), true);
    QObject::connect(dialog, &QFileDialog::fileSelected, root, [this](const QString& file) {
        if (file.isEmpty()) return;
        const auto path = to_path(file);
        // The path is taken over only when the write succeeded, so after a failed attempt Save
        // still goes to the previous file.
        if (_do_save(path)) _current_file_path = path;
    });
    dialog->open();
}

bool App::_do_save(const std::filesystem::path& path) {
    if (!go_board) return false;
    const GoBoard& board = *go_board;
    // During a review the record's full replay history is written instead of the game's own move
    // list.
    const MoveHistory& moves = board._reviewing ? board._replay_history : board.game.move_history;
    std::string result;
    if (board.game.winner == BLACK) result = "B+R";
    if (board.game.winner == WHITE) result = "W+R";
    SgfGameInfo info;
    info.black_name = board.black_name;
    info.white_name = board.white_name;
    info.black_rank = board.black_rank;
    info.white_rank = board.white_rank;
    info.komi = board._komi;
    info.result = result;
    info.setup = board.game.setup;
    // The lookup needs the setup stones and komi, so both are filled in before it.
    info.analysis = known_analysis(moves, info.setup, info.komi);
    std::string text = build_sgf(moves, info);
    // A record still on the board as it was opened is written whole: its variations,
    // comments and other programs' properties stay, with this program's judgement laid over
    // its main line.
    if (_board_record && !_board_record->text.empty() && _board_record->shown == moves &&
        _board_record->record.setup == board.game.setup) {
        // If either text fails to parse, the freshly built one is written, so the save still goes
        // through with the main line. One extra stone on the board makes `shown` differ from
        // `moves` and skips this merge altogether.
        const std::optional<SgfTree> original = parse_sgf_tree(_board_record->text);
        const std::optional<SgfTree> built = parse_sgf_tree(text);
        if (original && built) text = write_sgf_tree(overlay_main_line(*original, *built));
    }
    const SgfSaveResult saved = save_sgf_text(path, text);
    if (!saved) {
        logging::channel("app")->info("Saving {} failed: {}", path.string(), saved.error);
        show_error(root, qs(L("msg_error")), qs(L("file_save_failed", saved.error)));
        return false;
    }
    return true;
}

// Unlike New and Open, this makes no check for a running game itself; closing is left entirely to
// `_on_app_close`.
void App::_file_exit() {
    _on_app_close();
}

}  // namespace jorvo
