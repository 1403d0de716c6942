#pragma once
// The styled list of the matchmaking, watching and record windows: fixed 25-pixel rows, one
// font for cells and header, colours from a palette, no editing, no context menu and no
// clipboard. Rows are keyed (by a handle, a game number, ...); the chosen row is the table's
// selection and is highlighted in the palette's highlight colours. Replacing the rows keeps the
// columns as the user left them.

#include <QStringList>
#include <QTableWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs/offer_book.h"

namespace jorvo {

class WindowSettings;

struct OfferTablePalette {
    QString cell_bg;
    QString cell_fg;
    QString grid;
    QString header_bg;
    QString header_fg;
    QString highlight_bg = "#DCE9F6";
    QString highlight_fg = "#000000";

    // White cells with a grey header (the match dialog).
    static OfferTablePalette plain();
    // The warm colours of the incoming-offers dialog.
    static OfferTablePalette parchment();
};

class OfferTable : public QTableWidget {
    Q_OBJECT

  public:
    static constexpr int ROW_HEIGHT = 25;

    // `default_widths` (one per header) are applied at once; saved widths may replace them
    // later through restore_widths_once.
    OfferTable(QWidget* parent, const QStringList& headers, const OfferTablePalette& palette,
               std::vector<int> default_widths);

    // The four columns of an offer list (player, rank, time, komi) with their default widths.
    static OfferTable* for_offers(QWidget* parent, const OfferTablePalette& palette);

    // Replaces every row; `keys` and `rows` run in parallel. The column widths stay.
    void set_rows(const std::vector<std::string>& keys, const std::vector<QStringList>& rows);
    void set_offer_rows(const std::vector<std::string>& keys, const std::vector<OfferRow>& rows);
    // The column headers, made by `make` now and again in each new language.
    void keep_headers_in_language(std::function<QStringList()> make);

    // Makes the row of `key` the chosen one (the highlight moves there); nullopt or an unknown
    // key clears the choice.
    void choose(const std::optional<std::string>& key);
    std::optional<std::string> chosen_key() const;
    const std::vector<std::string>& keys() const { return keys_; }

    // The saved widths of `settings` (else the defaults), on the first call only. True when
    // saved widths were applied.
    bool restore_widths_once(const WindowSettings* settings);
    bool widths_restored() const { return widths_restored_; }
    std::vector<int> column_widths() const;
    const std::vector<int>& default_widths() const { return default_widths_; }

  signals:
    // The user picked a row (mouse or keyboard).
    void row_chosen(const QString& key);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Rows filled before the window first showed could not widen it yet: they do now.
    void showEvent(QShowEvent* event) override;

  private:
    void widen_columns_to_texts();
    std::vector<std::string> keys_;
    std::vector<int> default_widths_;
    bool widths_restored_ = false;
    bool updating_ = false;
};

}  // namespace jorvo
