/*
 * Builds the window for choosing a running game to watch and keeps its table in step with the game
 * list. Data runs one way: a request goes out through the host, the answer arrives in
 * update_games(), the list object orders it, and render() rewrites the table from that order.
 * Clicks go back into the list object first, so it, not the table, holds the chosen game and the
 * sort column. After _close() the closed_ flag turns later lists, sorts, openings and timer calls
 * into no-ops until Qt deletes the widget.
 */
#include "ui/dialogs/watch_list_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidgetItem>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <string>

#include "base/lang.h"
#include "base/log.h"
#include "base/theme.h"
#include "store/window_settings.h"
#include "ui/dialogs/match_host.h"
#include "ui/dialogs/offer_table.h"
#include "ui/dialogs/sorted_header.h"
#include "ui/language_follow.h"
#include "ui/ui_fonts.h"
#include "ui/widgets/glossy_pill_button.h"
#include "ui/window_geometry.h"
#include "ui/window_keys.h"

namespace jorvo {

namespace {

auto log() {
    return logging::channel("spectate");
}

// Reads the language at each call, so calling it again after a language change gives the new
// wording.
QString text(const char* key) {
    return QString::fromStdString(spectator_text(key, get_language()));
}

GlossyPillButton* make_button(QWidget* parent, const char* key, Rgb base, Rgb focus,
                              std::function<void()> command) {
    GlossyPillButton::Options look;
    look.text = text(key);
    look.base = base;
    look.focus_border = focus;
    look.focus_border_width = 2;
    look.width = 110;
    look.height = 32;
    look.text_size = 13;
    look.command = std::move(command);
    auto* button = new GlossyPillButton(parent, look);
    // The lambda keeps the key pointer, not a copy of its text, so the key must outlive the
    // button; the callers pass string literals.
    on_language_change(button, [button, key] { button->set_text(text(key)); });
    return button;
}

// The columns at their widths, the vertical scroll bar, the two frames and the side margins.
int width_showing_columns(const OfferTable& table) {
    int width = table.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &table);
    for (const int column : table.default_widths()) width += column;
    // 2 * 12 is the left and right margin set in build(); 2 * 2 is the border's 1-pixel line plus
    // its layout's 1-pixel margin, on both sides. Change them together. With column widths adding
    // up to 640, the result is 668 plus the scroll bar.
    return width + 2 * 12 + 2 * 2;
}

}  // namespace

// An empty scheduler falls back to the UI scheduler. build() has to come before the placing code,
// which measures the table, and before the first request, whose answer is drawn into it.
SpectatorDialog::SpectatorDialog(QWidget* main_window, MatchHost* app,
                                 std::function<void()> on_closed, DialogScheduler scheduler)
    : QWidget(main_window, Qt::Window),
      app_(app),
      on_closed_(std::move(on_closed)),
      scheduler_(scheduler ? std::move(scheduler) : ui_scheduler(this)),
      settings_(dialog_settings(app, "spectator_dialog_")) {
    setObjectName("spectator_dialog");
    keep_in_language(this, [this] { setWindowTitle(text("title")); });
    // A plain QWidget subclass paints no style sheet background without this attribute. The object
    // name set above is what the selector below matches, so child widgets don't take the rule.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(
        QString("#spectator_dialog { background: %1; }").arg(css_color(T("container_bg"))));
    build();

    bool placed = false;
    // Without settings, or when restoring throws, placed stays false and the default size and
    // centring below apply.
    if (settings_) {
        try {
            placed = restore_window(*settings_, this);
        } catch (const std::exception& e) {
            log()->warn("Stored place of the watching window not used: {}", e.what());
        }
    }
    if (!placed) {
        // 560 pixels cut the last columns off at their first widths; the table has no
        // horizontal scroll bar to reach them.
        const int width = std::max(560, width_showing_columns(*table));
        resize(width, 420);
        // Centres over the main window: with a parent at x 100, 1000 wide, and a width of 700, x
        // becomes 100 + 300 / 2 = 250. Without a main window no position is set here.
        if (main_window) {
            const QRect parent = main_window->frameGeometry();
            move(parent.x() + (parent.width() - width) / 2,
                 parent.y() + (parent.height() - 420) / 2);
        }
    }
    table->restore_widths_once(settings_.get());
    follow_focus(this, app_);

    show();
    request_list();
    schedule_refresh();
}

SpectatorDialog::~SpectatorDialog() {
    // The pending call holds this pointer. Cancelling here covers destruction that did not pass
    // through _close(), such as by the parent.
    _refresh_id.cancel();
}

void SpectatorDialog::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(0);

    auto* border = new QFrame(this);
    border->setObjectName("spectator_border");
    border->setStyleSheet("#spectator_border { border: 1px solid #bfbfbf; }");
    auto* border_layout = new QVBoxLayout(border);
    border_layout->setContentsMargins(1, 1, 1, 1);
    auto* inner = new QFrame(border);
    inner->setObjectName("spectator_inner");
    inner->setStyleSheet(
        QString("#spectator_inner { background: %1; }").arg(css_color(T("input_bg"))));
    auto* inner_layout = new QVBoxLayout(inner);
    inner_layout->setContentsMargins(0, 0, 0, 0);
    border_layout->addWidget(inner);

    // The order must match the cells of SpectatorList::cells() and the column numbers sort_by()
    // takes, since a clicked section's index is passed on unchanged.
    auto headers = [] {
        return QStringList{text("col_no"),    text("col_black"), text("col_white"),
                           text("col_bform"), text("col_wform"), text("col_moves"),
                           text("col_type")};
    };
    table = new OfferTable(inner, headers(), OfferTablePalette::plain(),
                           {50, 140, 140, 75, 75, 65, 95});
    table->setObjectName("spectator_table");
    table->setAccessibleName(text("acc_game_list"));
    table->setFrameShape(QFrame::NoFrame);
    auto centre_last_header = [this] {
        if (QTableWidgetItem* last = table->horizontalHeaderItem(SpectatorList::COLUMNS - 1)) {
            last->setTextAlignment(Qt::AlignCenter);
        }
    };
    centre_last_header();
    table->keep_headers_in_language(headers);
    // The games' ranks and kinds are written again in the new language.
    on_language_change(this, [this, centre_last_header] {
        centre_last_header();
        render();
    });
    // Must come before the first sort, because _sort_by() casts the table's header to SortedHeader
    // unchecked, and before the sectionClicked connection, which binds to the header present at
    // that moment.
    SortedHeader::install(table);
    inner_layout->addWidget(table);
    column->addWidget(border, 1);
    column->addSpacing(6);

    connect(table, &OfferTable::row_chosen, this, [this](const QString& key) {
        bool ok = false;
        // Row keys are the game numbers render() wrote as decimal text, so "12" turns back into
        // game 12.
        const int no = key.toInt(&ok);
        if (ok) list_.choose_no(no);
        table->choose(key.toStdString());
    });
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { _sort_by(section); });
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // The row index can be used directly because render() writes the rows in the order of the
        // list's view.
        list_.choose_row(row);
        _open_selected();
    });

    auto* foot = new QHBoxLayout();
    foot->setContentsMargins(0, 0, 0, 0);
    open_button =
        make_button(this, "open", {85, 165, 45}, {0, 100, 0}, [this] { _open_selected(); });
    set_default_button(open_button);
    open_button->setObjectName("spectator_open");
    close_button = make_button(this, "close", {159, 160, 160}, {89, 88, 87}, [this] { _close(); });
    close_button->setObjectName("spectator_close");
    foot->addWidget(open_button);
    foot->addStretch(1);
    foot->addWidget(close_button);
    column->addLayout(foot);
}

void SpectatorDialog::update_games(std::vector<net::cloud::GameListEntry> games) {
    if (closed_) return;
    list_.set_games(std::move(games));
    render();
}

void SpectatorDialog::_sort_by(int column) {
    if (closed_) return;
    list_.sort_by(column);
    // -1 stands for no sorted column.
    static_cast<SortedHeader*>(table->horizontalHeader())
        ->set_sorted(list_.sort_column().value_or(-1));
    render();
}

// Rebuilds all rows. keys and rows are filled in the same pass, so entry i of both belongs to the
// same game. The choice is set again afterwards by game number, or as nullopt when that game is no
// longer in the view.
void SpectatorDialog::render() {
    const std::string language = get_language();
    std::vector<std::string> keys;
    std::vector<QStringList> rows;
    for (const SpectatorList::Game& game : list_.view()) {
        keys.push_back(std::to_string(game.no));
        QStringList cells;
        for (const std::string& cell : SpectatorList::cells(game, language)) {
            cells.push_back(QString::fromStdString(cell));
        }
        rows.push_back(std::move(cells));
    }
    table->set_rows(keys, rows);
    const std::optional<int> chosen = list_.chosen_no();
    table->choose(chosen ? std::optional<std::string>(std::to_string(*chosen)) : std::nullopt);
}

void SpectatorDialog::_open_selected() {
    if (closed_) return;
    // Asks for the number, not the row, so a refresh that moved the game cannot open another one.
    // If the game has left the list, nothing is sent and the window stays open.
    const std::optional<int> no = list_.chosen_no();
    if (!no) return;
    if (app_) app_->send_cloud_message(net::cloud::spectate_join(*no));
    _close();
}

void SpectatorDialog::request_list() {
    if (app_) app_->send_cloud_message(net::cloud::list_games());
}

void SpectatorDialog::schedule_refresh() {
    // Each run books the next one and stores its handle, so _refresh_id refers to the latest
    // booking and one cancel ends the chain. Requests go out at about 0, 5 and 10 seconds, without
    // waiting for an answer.
    _refresh_id = scheduler_(
        [this] {
            if (closed_) return;
            request_list();
            schedule_refresh();
        },
        _REFRESH_MS);
}

void SpectatorDialog::_close() {
    if (closed_) return;
    // Set before anything else, so a second call, for instance from closeEvent(), returns at once
    // and on_closed_ is not run twice.
    closed_ = true;
    _refresh_id.cancel();
    if (settings_) {
        // The place is saved before the window is hidden. A failure is only logged, so the closing
        // still runs to its end.
        try {
            save_window(*settings_, this);
        } catch (const std::exception& e) {
            log()->debug("Place of the watching window not kept: {}", e.what());
        }
    }
    hide();
    // Deferred because _close() can run inside a click handler of the window's own button or
    // table, and on_closed_ is still read below.
    deleteLater();
    if (on_closed_) on_closed_();
}

void SpectatorDialog::closeEvent(QCloseEvent* event) {
    _close();
    event->accept();
}

}  // namespace jorvo
