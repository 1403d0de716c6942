/*
 * Wraps a QTableWidget as a read-only list whose rows are known outside by string keys. set_rows
 * fills the cells and remembers the keys in row order, so a row number and a key translate into
 * each other through keys_. While the table changes itself, updating_ is set and the two selection
 * connections stay silent, so row_chosen tells of the user's own picks. After new texts, new
 * headers or a first showing, the columns are measured again and the surrounding window grows when
 * they no longer fit.
 */
#include "ui/dialogs/offer_table.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "base/lang.h"
#include "store/window_settings.h"
#include "ui/language_follow.h"
#include "ui/ui_fonts.h"
#include "ui/window_geometry.h"

namespace jorvo {

// Only the first five colours are given here and in parchment(); highlight_bg and highlight_fg
// keep the defaults set in the struct.
OfferTablePalette OfferTablePalette::plain() {
    return {"#ffffff", "#000000", "#d9d9d9", "#f3f3f3", "#000000"};
}

OfferTablePalette OfferTablePalette::parchment() {
    return {"#f5efe4", "#333333", "#d4c4a8", "#e8dcc8", "#4a3520"};
}

OfferTable::OfferTable(QWidget* parent, const QStringList& headers,
                       const OfferTablePalette& palette, std::vector<int> default_widths)
    : QTableWidget(parent), default_widths_(std::move(default_widths)) {
    setColumnCount(static_cast<int>(headers.size()));
    setHorizontalHeaderLabels(headers);
    setFont(ui_font("Yu Gothic UI", 10));
    horizontalHeader()->setFont(ui_font("Yu Gothic UI", 10));
    verticalHeader()->hide();
    // Rows are chosen whole with the arrow keys; Tab goes on to the window's buttons instead
    // of from cell to cell, or a keyboard could never leave the list.
    setTabKeyNavigation(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    // The header keeps its own colours whatever is chosen; only the row shows the choice.
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::NoContextMenu);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setWordWrap(false);
    setShowGrid(true);
    // The places are numbered by argument, not by position in the text: %6 and %7 are the
    // highlight colours and turn up before %4 and %5. All seven strings go into one arg call, so
    // they are filled in a single pass.
    setStyleSheet(QString("QTableWidget { background: %1; color: %2; gridline-color: %3;"
                          " selection-background-color: %6; selection-color: %7; }"
                          "QTableWidget::item:selected { background: %6; color: %7; }"
                          "QHeaderView::section { background: %4; color: %5;"
                          " border: none; border-right: 1px solid %3;"
                          " border-bottom: 1px solid %3; padding: 2px 4px; }"
                          "QHeaderView { background: %4; }")
                      .arg(palette.cell_bg, palette.cell_fg, palette.grid, palette.header_bg,
                           palette.header_fg, palette.highlight_bg, palette.highlight_fg));
    // Stops at the shorter of the two: with more widths than columns the rest are ignored, with
    // fewer the remaining columns keep Qt's own width.
    for (int i = 0; i < static_cast<int>(default_widths_.size()) && i < columnCount(); ++i) {
        setColumnWidth(i, default_widths_[static_cast<std::size_t>(i)]);
    }
    // Covers the arrow keys and clicks on another row. The row is -1 when the current cell is
    // cleared, hence the range test before keys_ is read.
    connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (updating_ || row < 0 || row >= static_cast<int>(keys_.size())) return;
        emit row_chosen(QString::fromStdString(keys_[static_cast<std::size_t>(row)]));
    });
    // A click on the row that is already current changes no cell, so the connection above stays
    // silent; this one still reports it. A click on a different row passes through both, so a
    // receiver must bear hearing the same key twice.
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (updating_ || row < 0 || row >= static_cast<int>(keys_.size())) return;
        emit row_chosen(QString::fromStdString(keys_[static_cast<std::size_t>(row)]));
    });
}

OfferTable* OfferTable::for_offers(QWidget* parent, const OfferTablePalette& palette) {
    // Kept as a function, not a list, because the texts are looked up afresh: once for the
    // constructor and again after a language change.
    auto headers = [] {
        return QStringList{
            QString::fromStdString(L("col_player")), QString::fromStdString(L("col_strength")),
            QString::fromStdString(L("col_time")), QString::fromStdString(L("col_komi"))};
    };
    auto* table = new OfferTable(parent, headers(), palette, {120, 80, 120, 70});
    table->keep_headers_in_language(headers);
    auto name = [table] { table->setAccessibleName(QString::fromStdString(L("acc_offer_list"))); };
    name();
    on_language_change(table, name);
    return table;
}

// The new language's headers can be longer than the old ones, so the columns are measured again
// after the labels are set.
void OfferTable::keep_headers_in_language(std::function<QStringList()> make) {
    on_language_change(this, [this, make = std::move(make)] {
        setHorizontalHeaderLabels(make());
        widen_columns_to_texts();
    });
}

// Refills the table in place and puts the choice back by key, not by row number: if the chosen key
// moves from row 2 to row 5, row 5 is highlighted. If the key is gone, nothing is chosen. The user
// hears no row_chosen signal for any of this.
void OfferTable::set_rows(const std::vector<std::string>& keys,
                          const std::vector<QStringList>& rows) {
    // Must come before keys_ is replaced, because chosen_key turns the selected row into a key
    // through keys_.
    const std::optional<std::string> chosen = chosen_key();
    updating_ = true;
    keys_ = keys;
    // Lists of unequal length are cut to the shorter: three keys with two rows give two rows, and
    // keys_ is cut as well so that row numbers and keys stay in step.
    const int count = static_cast<int>(std::min(keys.size(), rows.size()));
    keys_.resize(static_cast<std::size_t>(count));
    clearSelection();
    setRowCount(count);
    for (int r = 0; r < count; ++r) {
        const QStringList& cells = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < columnCount(); ++c) {
            // Cells of rows that remain are reused and only get a new text. A new item belongs to
            // the table once setItem has taken it.
            auto* cell = item(r, c);
            if (!cell) {
                cell = new QTableWidgetItem();
                cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                setItem(r, c, cell);
            }
            // A row with fewer texts than columns gets empty cells, which also wipes what a reused
            // cell showed before.
            cell->setText(c < cells.size() ? cells[c] : QString());
        }
    }
    updating_ = false;
    widen_columns_to_texts();
    choose(chosen);
}

void OfferTable::showEvent(QShowEvent* event) {
    QTableWidget::showEvent(event);
    // Once the window has laid itself out, so that the room the columns have is known.
    QTimer::singleShot(0, this, [this] { widen_columns_to_texts(); });
}

// Works in two steps: each column is widened to its longest text, then the window is widened by
// what the columns lack. Called again with the same texts and enough room, it changes nothing.
void OfferTable::widen_columns_to_texts() {
    // A column the user left narrower than a cell is widened, never narrowed: "10分・秒読み30秒・
    // 5回" must show its periods. The header's padding and the cell's margins are added.
    const QFontMetrics metrics(font());
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 12;
    for (int c = 0; c < columnCount(); ++c) {
        int needed = 0;
        if (const QTableWidgetItem* head = horizontalHeaderItem(c)) {
            // The header is measured in its own font, since it is set separately from the cells'
            // font.
            needed = QFontMetrics(horizontalHeader()->font()).horizontalAdvance(head->text());
        }
        for (int r = 0; r < rowCount(); ++r) {
            if (const QTableWidgetItem* cell = item(r, c)) {
                needed = std::max(needed, metrics.horizontalAdvance(cell->text()));
            }
        }
        // With a longest text of 150 pixels and a padding of 16, a column of 120 becomes 166,
        // while one the user drew out to 200 stays.
        if (needed + padding > columnWidth(c)) setColumnWidth(c, needed + padding);
    }
    // The window grows by what the wider columns took, so that the last one still shows, on both
    // sides alike so that it stays centred where it was placed.
    int total = 0;
    for (int c = 0; c < columnCount(); ++c) total += columnWidth(c);
    // Room is kept for the vertical scroll bar that more rows bring.
    int room = viewport()->width();
    if (!verticalScrollBar()->isVisible()) {
        room -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    }
    // With columns of 436 in a viewport of 400 and a hidden scroll bar of 17, the room is 383 and
    // the excess 53: the window moves 26 to the left and grows by 53. A negative excess means
    // there is room to spare.
    const int excess = total - room;
    // A viewport that has not been laid out has no width to compare with, and a table that is its
    // own window has no surrounding one to grow.
    if (viewport()->width() <= 1 || window() == this) return;
    QWidget* top = window();
    if (excess > 0) {
        top->move(top->x() - excess / 2, top->y());
        top->resize(top->width() + excess, top->height());
    }
    // Nor can the window be made narrower than its columns: the table does not scroll sideways.
    const int least = top->width() - std::max(0, room - total);
    if (least > top->minimumWidth()) top->setMinimumWidth(least);
}

// The order of the four texts must match the headers made in for_offers.
void OfferTable::set_offer_rows(const std::vector<std::string>& keys,
                                const std::vector<OfferRow>& rows) {
    std::vector<QStringList> texts;
    texts.reserve(rows.size());
    for (const OfferRow& row : rows) {
        texts.push_back({QString::fromStdString(row.name), QString::fromStdString(row.rank),
                         QString::fromStdString(row.time), QString::fromStdString(row.komi)});
    }
    set_rows(keys, texts);
}

// With a key that occurs twice the last row wins, because the search does not stop at a match.
// Ends with updating_ false, so a caller that still needs silence has to set it again.
void OfferTable::choose(const std::optional<std::string>& key) {
    updating_ = true;
    int row = -1;
    if (key) {
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i] == *key) row = static_cast<int>(i);
        }
    }
    if (row >= 0) {
        selectRow(row);
        // Moves the keyboard's place along with the highlight, keeping its column, so that the
        // arrow keys go on from the chosen row.
        setCurrentCell(row, currentColumn() < 0 ? 0 : currentColumn(),
                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        clearSelection();
        // Without a current cell, the next step or click onto a row counts as a change and is
        // reported.
        setCurrentCell(-1, -1);
    }
    updating_ = false;
}

std::optional<std::string> OfferTable::chosen_key() const {
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty()) return std::nullopt;
    // One row at most can be selected, so the first range is the whole choice.
    const int row = ranges.front().topRow();
    if (row < 0 || row >= static_cast<int>(keys_.size())) return std::nullopt;
    return keys_[static_cast<std::size_t>(row)];
}

bool OfferTable::restore_widths_once(const WindowSettings* settings) {
    if (widths_restored_) return false;
    // Set before the settings are looked at: a call with null also uses up the one attempt, and
    // later calls return false.
    widths_restored_ = true;
    if (!settings) return false;
    return restore_column_widths(*settings, horizontalHeader(), columnCount(), &default_widths_);
}

std::vector<int> OfferTable::column_widths() const {
    std::vector<int> widths;
    for (int c = 0; c < columnCount(); ++c) widths.push_back(columnWidth(c));
    return widths;
}

void OfferTable::keyPressEvent(QKeyEvent* event) {
    // The list is read-only: no clipboard, no undo, no deleting rows.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Undo) ||
        event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        // Accepting the key without acting keeps it from the base class, whose own copying would
        // otherwise run, and from the parent widgets.
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

}  // namespace jorvo
