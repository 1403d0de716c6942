/*
 * Lists game records from two sources in one table and shows, reviews or saves the one the user
 * picks. The constructor builds the window and calls load(), which fetches and merges the rows on
 * a worker and posts them back for fill_table() to draw. The three actions share
 * with_chosen_sgf(), which fetches one record's text on a worker and returns to the action on the
 * UI thread. rows_ stays in display order, so a table row number is an index into it, while the
 * choice is held as a record id and so survives sorting and refilling.
 */
#include "ui/dialogs/kifu_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "base/background_work.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/shown_values.h"
#include "core/atomic_file.h"
#include "store/window_settings.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/offer_table.h"
#include "ui/dialogs/sorted_header.h"
#include "ui/language_follow.h"
#include "ui/post_to_ui.h"
#include "ui/ui_fonts.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/message_box.h"
#include "ui/window_geometry.h"
#include "ui/window_keys.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// One starting width for each header the constructor lists, in the same order: 90 for the number,
// 140 for the result.
const std::vector<int> kDefaultWidths{90, 130, 100, 100, 140};

auto log() {
    return logging::channel("records");
}

// The language callback keeps the `key` pointer for as long as the button lives, so pass a string
// literal and not a temporary string's text.
GlossyButton* make_button(QWidget* parent, const char* key, int height, Rgb base, Rgb focus,
                          int focus_width, std::function<void()> command) {
    GlossyButton::Options look;
    look.text = qs(L(key));
    look.width = 100;
    look.height = height;
    look.base = base;
    look.font = ui_font("Yu Gothic UI", 11, true);
    look.depth = 0.7;
    look.focus_border = focus;
    look.focus_border_width = focus_width;
    look.command = std::move(command);
    auto* button = new GlossyButton(parent, look);
    on_language_change(button, [button, key] { button->set_text(qs(L(key))); });
    return button;
}

// Creates `dir/name` (or its numbered forms) without ever replacing a file; the path written,
// or nothing with the reason in `error`.
std::optional<std::filesystem::path> write_new_file(const std::filesystem::path& dir,
                                                    const std::string& name,
                                                    const std::string& text, std::string& error) {
    // The write itself reports a taken name, so there is no separate existence check that another
    // program could slip in behind. If the forms for attempts 1 and 2 exist, attempt 3 is the one
    // written.
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::filesystem::path path = dir / numbered_file_name(name, attempt);
        const FileWriteResult written = write_file_atomically(path, text, false);
        if (written) return path;
        if (written.existed) continue;
        // Only a taken name is worth another number; other failures end the search at once with
        // their own reason.
        error = written.error;
        return std::nullopt;
    }
    // Reached only after all 9999 forms turned out to be taken.
    error = "no free name";
    return std::nullopt;
}

}  // namespace

// Restores the window's place, shows it and starts the fetch itself, so the caller has nothing to
// call afterwards.
KifuDialog::KifuDialog(QWidget* parent, KifuDialogSource source)
    : QDialog(parent), source_(std::move(source)) {
    setObjectName("kifu_dialog");
    keep_in_language(this,
                     [this] { setWindowTitle(QString::fromStdString(L("title_kifu_dialog"))); });
    setWindowFlag(Qt::Window);
    // Closing destroys the dialog while a worker may still be running, which is why the posted
    // results check a QPointer first.
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(0);
    auto* heading = new QLabel(this);
    keep_in_language(heading,
                     [heading] { heading->setText(QString::fromStdString(L("kifu_title"))); });
    heading->setFont(ui_font("Yu Gothic UI", 14, true));
    heading->setStyleSheet("color: #996600;");
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    layout->addSpacing(5);

    auto* frame = new QFrame(this);
    frame->setObjectName("kifu_table_frame");
    frame->setStyleSheet("#kifu_table_frame { border: 1px solid #bfbfbf; }");
    auto* frame_layout = new QVBoxLayout(frame);
    frame_layout->setContentsMargins(1, 1, 1, 1);
    // A function and not a fixed list, so that the table can ask again after a language change.
    // The order must match the cells in fill_table() and the values of RecordColumn, since
    // _sort_by() casts the column number to it.
    auto headers = [] {
        QStringList texts;
        for (const char* key :
             {"col_kifu_no", "col_date", "col_black", "col_white", "col_result"}) {
            texts << QString::fromStdString(L(key));
        }
        return texts;
    };
    OfferTablePalette palette = OfferTablePalette::plain();
    table = new OfferTable(frame, headers(), palette, kDefaultWidths);
    table->keep_headers_in_language(headers);
    // The results are written again in the new language.
    on_language_change(table, [this] { fill_table(); });
    table->setAccessibleName(qs(L("acc_record_list")));
    on_language_change(table, [this] { table->setAccessibleName(qs(L("acc_record_list"))); });
    // fill_table() casts the table's horizontal header to SortedHeader, so this has to be in place
    // before the first fill.
    SortedHeader* header = SortedHeader::install(table);
    // Mouse presses on the cells arrive at the viewport and not at the table, so the filter sits
    // there.
    table->viewport()->installEventFilter(this);
    frame_layout->addWidget(table);
    auto* frame_row = new QHBoxLayout();
    frame_row->setContentsMargins(10, 0, 10, 5);
    frame_row->addWidget(frame);
    layout->addLayout(frame_row, 1);

    status_label = new QLabel(this);
    status_label->setFont(ui_font("Yu Gothic UI", 10));
    status_label->setContentsMargins(10, 0, 10, 4);
    layout->addWidget(status_label);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(10, 0, 10, 0);
    buttons->setSpacing(5);
    buttons->addStretch();
    download_button = make_button(this, "btn_kifu_download", 30, {150, 110, 40}, {120, 85, 30}, 3,
                                  [this] { _on_download(); });
    review_button = make_button(this, "btn_review", 30, {60, 90, 160}, {45, 70, 130}, 3,
                                [this] { _on_review(); });
    show_button =
        make_button(this, "btn_show", 30, {50, 150, 50}, {40, 120, 40}, 3, [this] { _on_show(); });
    set_default_button(show_button);
    close_button =
        make_button(this, "btn_close", 33, {125, 125, 125}, {89, 84, 85}, 2, [this] { close(); });
    for (GlossyButton* button : {download_button, review_button, show_button, close_button}) {
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(header, &QHeaderView::sectionClicked, this, [this](int section) { _sort_by(section); });
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (row < 0 || row >= static_cast<int>(rows_.size())) return;
        const std::int64_t id = rows_[static_cast<std::size_t>(row)].id;
        // A click on the record that was already chosen before the press lets it go; any other
        // click chooses. With 7 chosen, clicking 7 clears the choice and clicking 9 moves it to 9.
        _choose(press_on_chosen_ && chosen_ == id ? std::nullopt : std::optional(id));
    });
    connect(table, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        // Keyboard moves choose the row they reach.
        if (filling_ || row < 0 || row >= static_cast<int>(rows_.size())) return;
        // A mouse press moves the current cell too. While a button is down the choice is left to
        // cellClicked, which can tell a second click on the same row from a first one.
        if (!QApplication::mouseButtons()) _choose(rows_[static_cast<std::size_t>(row)].id);
    });

    resize(620, 420);
    const bool restored = source_.settings && restore_window(*source_.settings, this, "620x420");
    // Centring is only for a window without a restored place, and comes after the default size is
    // set.
    if (!restored) centre_over(this, parent ? parent->window() : nullptr);
    if (source_.settings) table->restore_widths_once(source_.settings.get());
    show();
    load();
}

// Defined here because the header only forward-declares WindowSettings, and destroying the
// unique_ptr in source_ needs the full type.
KifuDialog::~KifuDialog() = default;

// Runs before the table handles the press, so chosen_ still holds the choice from before the
// click. A press below the last row gives row -1 and counts as not chosen.
bool KifuDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table->viewport() && event->type() == QEvent::MouseButtonPress) {
        const int row = table->rowAt(static_cast<QMouseEvent*>(event)->position().toPoint().y());
        press_on_chosen_ = row >= 0 && row < static_cast<int>(rows_.size()) && chosen_ &&
                           rows_[static_cast<std::size_t>(row)].id == *chosen_;
    }
    return QDialog::eventFilter(watched, event);
}

// Without a user handle nothing is fetched and the list stays empty.
void KifuDialog::load() {
    if (source_.user_handle.empty()) return;
    set_busy(true, QString::fromStdString(L("kifu_loading")));
    QPointer<KifuDialog> self(this);
    // Copies for the worker, which must not reach into source_: the dialog may be gone before the
    // fetch ends.
    auto server_rows = source_.server_rows;
    auto local_rows = source_.local_rows;
    const bool started = run_in_background([self, server_rows, local_rows] {
        std::vector<RecordRow> server = server_rows ? server_rows() : std::vector<RecordRow>{};
        std::vector<RecordRow> local = local_rows ? local_rows() : std::vector<RecordRow>{};
        auto merged = merge_record_rows(std::move(server), std::move(local));
        post_to_ui([self, merged = std::move(merged)]() mutable {
            // Tested on the UI thread, where the dialog is also destroyed, so it cannot vanish
            // between this test and the lines below.
            if (!self) return;
            self->rows_ = std::move(merged);
            self->set_busy(false);
            self->fill_table();
        });
    });
    // No result will be posted when the worker did not start, so the busy state has to be lifted
    // here.
    if (!started) set_busy(false);
}

// Redraws the table from rows_ after loading, sorting or a change of language, then puts the
// choice and the sort mark back.
void KifuDialog::fill_table() {
    std::vector<std::string> keys;
    std::vector<QStringList> cells;
    for (const RecordRow& row : rows_) {
        keys.push_back(std::to_string(row.id));
        cells.push_back({qs(record_number_text(row.id)), qs(row.date), qs(row.black_name),
                         qs(row.white_name), qs(shown_result(row.result))});
    }
    // Replacing the rows can move the current cell; the flag keeps the currentCellChanged handler
    // from taking that for the user's choice.
    filling_ = true;
    table->set_rows(keys, cells);
    filling_ = false;
    const bool still_listed =
        chosen_ &&
        std::any_of(rows_.begin(), rows_.end(), [&](const auto& r) { return r.id == *chosen_; });
    // A chosen id that is no longer listed is dropped, so the actions never work on a record the
    // user cannot see.
    if (!still_listed) chosen_.reset();
    table->choose(chosen_ ? std::optional(std::to_string(*chosen_)) : std::nullopt);
    static_cast<SortedHeader*>(table->horizontalHeader())->set_sorted(sorted_column_.value_or(-1));
}

// Keeps chosen_ and the table's mark in step. The table knows a row by its id as text, the same
// key fill_table() hands it.
void KifuDialog::_choose(std::optional<std::int64_t> id) {
    chosen_ = id;
    table->choose(id ? std::optional(std::to_string(*id)) : std::nullopt);
}

void KifuDialog::_sort_by(int column) {
    if (column < 0 || column >= RECORD_COLUMN_COUNT) return;
    // Compared before sorted_column_ is overwritten: a repeated click turns the order round,
    // another column starts ascending. Clicks on columns 1, 1, 3 give ascending, descending,
    // ascending.
    descending_ = sorted_column_ == column ? !descending_ : false;
    sorted_column_ = column;
    sort_record_rows(rows_, static_cast<RecordColumn>(column), descending_);
    fill_table();
}

// Called without a status text it also clears the label. Disabling widgets is only the visible
// half: with_chosen_sgf() tests busy_ itself, which is what holds back a review asked for during a
// fetch.
void KifuDialog::set_busy(bool busy, const QString& status) {
    busy_ = busy;
    status_label->setText(status);
    for (GlossyButton* button : {show_button, download_button}) button->setEnabled(!busy);
    table->setEnabled(!busy);
}

// `then` gets nullopt when there is no text. It is not called at all when the window is busy,
// nothing is chosen, the worker cannot start or the dialog has gone.
void KifuDialog::with_chosen_sgf(
    std::function<void(const RecordRow&, const std::optional<std::string>&)> then) {
    if (busy_ || !chosen_) return;
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&](const RecordRow& row) { return row.id == *chosen_; });
    if (found == rows_.end()) return;
    // A copy, because rows_ can be reordered or replaced while the worker runs.
    const RecordRow row = *found;
    set_busy(true, QString::fromStdString(L("kifu_loading")));
    QPointer<KifuDialog> self(this);
    auto sgf_of = source_.sgf_of;
    const bool started = run_in_background([self, sgf_of, row, then = std::move(then)] {
        std::optional<std::string> sgf = sgf_of ? sgf_of(row.id) : std::nullopt;
        post_to_ui([self, row, sgf = std::move(sgf), then] {
            // The actions' callbacks capture the dialog's `this`, so they may run only while it
            // still exists.
            if (!self) return;
            // Lifted before `then`, which may close the dialog; nothing of the dialog is touched
            // after that call.
            self->set_busy(false);
            then(row, sgf);
        });
    });
    if (!started) set_busy(false);
}

void KifuDialog::_on_show() {
    with_chosen_sgf([this](const RecordRow& row, const std::optional<std::string>& sgf) {
        // No text, no show function and a refused text all end in the same message, and the list
        // stays open for another choice. It closes only once the record is shown.
        if (!sgf || !source_.show || !source_.show(*sgf)) {
            log()->info("Record {} could not be shown", record_number_text(row.id));
            show_error(this, qs(L("msg_error")), qs(L("kifu_load_failed")));
            return;
        }
        close();
    });
}

// Unlike _on_show(), the list closes before the record is handed on.
void KifuDialog::_on_review() {
    with_chosen_sgf([this](const RecordRow& row, const std::optional<std::string>& sgf) {
        if (!sgf) {
            log()->info("Record {} could not be loaded for review", record_number_text(row.id));
            return;
        }
        // Closing may destroy this dialog: keep what is still needed.
        auto review = source_.review;
        const std::string text = *sgf;
        close();
        if (review) review(text);
    });
}

// The list stays open after a download, so several records can be saved in turn.
void KifuDialog::_on_download() {
    with_chosen_sgf([this](const RecordRow& row, const std::optional<std::string>& sgf) {
        if (!sgf) {
            show_message_box(this, QMessageBox::Warning, qs(L("title_kifu")),
                             qs(L("msg_kifu_no_data")));
            return;
        }
        save_download(row, source_.download_text ? source_.download_text(*sgf) : *sgf);
    });
}

void KifuDialog::save_download(const RecordRow& row, const std::string& sgf) {
    // Only an exact match with Black's name counts as playing Black; this goes into the file name.
    const bool user_is_black = row.black_name == source_.user_handle;
    const std::string today = QDate::currentDate().toString("yyyyMMdd").toStdString();
    const std::string name = record_download_name(row, user_is_black, today);
    std::string error;
    const auto written = write_new_file(source_.download_dir, name, sgf, error);
    if (!written) {
        log()->warn("Saving {} in {} failed: {}", name, source_.download_dir.string(), error);
        show_error(this, qs(L("title_kifu")), qs(L("msg_kifu_save_failed")));
        return;
    }
    // The whole path: the user learns which folder it really went to.
    show_info(this, qs(L("title_kifu")), qs(L("msg_kifu_saved", written->string())));
}

void KifuDialog::closeEvent(QCloseEvent* event) {
    // The settings are saved and on_closed runs once, even if a further close event arrives. Both
    // happen before the base class handles the event, while the table and window are still whole.
    if (!closed_) {
        closed_ = true;
        if (source_.settings) save_window(*source_.settings, this, table->horizontalHeader(), 5);
        if (source_.on_closed) source_.on_closed(this);
    }
    QDialog::closeEvent(event);
}

}  // namespace jorvo
