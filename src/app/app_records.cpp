// App: the record list dialog, fed by the server's records and the local database's.

#include <QDir>
#include <QStandardPaths>

#include "app/app.h"
#include "base/log.h"
#include "core/sgf.h"
#include "net/api_records.h"
#include "store/user_database.h"
#include "store/window_settings.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/kifu_dialog.h"

namespace jorvo {

namespace {

// The desktop's download folder (XDG_DOWNLOAD_DIR of user-dirs.dirs, as `xdg-user-dir DOWNLOAD`
// reads it, else ~/Downloads), made when it is missing; home only when it cannot be made.
std::filesystem::path download_folder() {
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty()) downloads = QDir::home().filePath("Downloads");
    if (QDir().mkpath(downloads)) return downloads.toStdString();
    logging::channel("records")->warn("cannot make the download folder {}",
                                      downloads.toStdString());
    return QDir::homePath().toStdString();
}

}  // namespace

void App::open_records_dialog() {
    if (raise_dialog(BoardDialog::Records)) return;
    const std::string handle = own_handle();
    const std::string base = api_base_url();
    const std::string token = _auth_token;
    const std::filesystem::path db_path = db ? db->path() : std::filesystem::path();

    KifuDialogSource source;
    source.user_handle = handle;
    source.server_rows = [base, token, handle] {
        std::vector<RecordRow> rows;
        for (const auto& row : net::api_kifu_list(base, token, handle)
                                   .value_or(std::vector<net::ServerRecordRow>{})) {
            rows.push_back(
                {row.game_id, row.recorded_at, row.black_name, row.white_name, row.result});
        }
        return rows;
    };
    // The worker reads through a connection of its own.
    source.local_rows = [db_path, handle] {
        std::vector<RecordRow> rows;
        if (db_path.empty()) return rows;
        UserDatabase local(db_path, std::nullopt);
        for (const auto& row : local.get_game_records_for_user(handle)) {
            rows.push_back({row.id, row.played_at, row.black_name, row.white_name, row.result});
        }
        return rows;
    };
    // A server record that cannot be fetched is not found: a local record with the same number
    // is another game.
    source.sgf_of = [base, token, handle, db_path](std::int64_t id) -> std::optional<std::string> {
        if (id >= 0) return net::api_kifu_sgf(base, token, handle, id);
        if (db_path.empty()) return std::nullopt;
        UserDatabase local(db_path, std::nullopt);
        return local.get_game_record_sgf(-id);
    };
    source.show = [this](const std::string& sgf) {
        if (!go_board) return false;
        // Refused with its own notice; the list closes, the game stays on the board.
        if (_refuse_during_game()) return true;
        const SgfRecord record = _parse_sgf_text(sgf);
        if (record.moves.empty() || !sgf_board_is_19(record)) return false;
        _load_record_to_board(record, sgf);
        return true;
    };
    source.review = [this](const std::string& sgf) {
        const SgfRecord record = _parse_sgf_text(sgf);
        if (!sgf_board_is_19(record)) {
            logging::channel("records")->info("review: the record is not of a 19-line board");
            return;
        }
        if (!open_review_screen(record.moves, review_meta_of(record))) {
            logging::channel("records")->info("review: the record could not be opened");
        }
    };
    source.download_text = [this](const std::string& sgf) { return with_known_analysis(sgf); };
    source.download_dir = download_folder();
    if (_ws) source.settings = std::make_unique<WindowSettings>(_ws->db_path(), "kifu_dialog");
    source.on_closed = [this](QWidget* dialog) { on_kifu_dialog_closed(dialog); };
    auto* dialog = new KifuDialog(root, std::move(source));
    _current_kifu_dialog = dialog;
    _last_focused_dialog = dialog;
    _refresh_availability();
}

void App::close_records_dialog() {
    // The pointer is not cleared here; on_kifu_dialog_closed does that, and refreshes the
    // availability, once the dialog reports its closing.
    if (_current_kifu_dialog) _current_kifu_dialog->close();
}

}  // namespace jorvo
