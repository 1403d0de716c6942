#pragma once
// The list of the user's game records, the server's and the local database's in one table:
// sorted by a header click, one record chosen at a time, shown on the board or saved as an SGF
// file in the Downloads folder. A thin view: where records come from and what showing one does
// are the caller's, given as functions; the list and every record's text are fetched on a worker
// while the window says it is busy.

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/record_list.h"

class QLabel;
class QPushButton;

namespace jorvo {

class GlossyButton;
class OfferTable;
class WindowSettings;

struct KifuDialogSource {
    std::string user_handle;
    // Both run on a worker. The server's rows carry their server ids, the local rows their
    // local ids (the list negates them).
    std::function<std::vector<RecordRow>()> server_rows;
    std::function<std::vector<RecordRow>()> local_rows;
    // On a worker: the SGF text of a listed record, by its listed id (negative: local).
    std::function<std::optional<std::string>(std::int64_t id)> sgf_of;
    // On the UI thread: puts the record on the board; false when it cannot be read.
    std::function<bool(const std::string& sgf)> show;
    // On the UI thread, after the list closed: opens the record in the review window.
    std::function<void(const std::string& sgf)> review;
    // On the UI thread: the text a download writes (the record with what the program knows
    // of it added); the record as it came without one.
    std::function<std::string(const std::string& sgf)> download_text;
    // The folder downloads go to.
    std::filesystem::path download_dir;
    std::unique_ptr<WindowSettings> settings;
    std::function<void(QWidget*)> on_closed;
};

class KifuDialog : public QDialog {
    Q_OBJECT

  public:
    KifuDialog(QWidget* parent, KifuDialogSource source);
    ~KifuDialog() override;

    // The listed records in display order and the chosen one.
    const std::vector<RecordRow>& rows() const { return rows_; }
    std::optional<std::int64_t> chosen() const { return chosen_; }
    bool busy() const { return busy_; }

    void _choose(std::optional<std::int64_t> id);
    void _sort_by(int column);
    void _on_show();
    void _on_review();
    void _on_download();

    OfferTable* table = nullptr;
    QLabel* status_label = nullptr;
    GlossyButton* close_button = nullptr;
    GlossyButton* show_button = nullptr;
    GlossyButton* review_button = nullptr;
    GlossyButton* download_button = nullptr;

    // Where the download button writes.
    const std::filesystem::path& download_dir() const { return source_.download_dir; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void load();
    void fill_table();
    void set_busy(bool busy, const QString& status = {});
    // Fetches the chosen record's text on a worker and hands it to `then` on the UI thread.
    void with_chosen_sgf(
        std::function<void(const RecordRow&, const std::optional<std::string>&)> then);
    void save_download(const RecordRow& row, const std::string& sgf);

    KifuDialogSource source_;
    std::vector<RecordRow> rows_;
    std::optional<std::int64_t> chosen_;
    std::optional<int> sorted_column_;
    bool descending_ = false;
    bool busy_ = false;
    // Whether the row under the last mouse press was the chosen one: a click on it lets it go.
    bool press_on_chosen_ = false;
    bool closed_ = false;
    bool filling_ = false;
};

}  // namespace jorvo
