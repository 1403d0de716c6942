// GoBoard: the players' panels keep their names, ranks and captures whole at every window width.
// The panels line up with the board while they have the room; a narrow window's small board
// would squeeze them, so they take the width their texts need (up to the whole window), and
// where even that is too little the name and rank are set smaller.
#include <QGridLayout>
#include <QLabel>
#include <array>
#include <utility>

#include "ui/board/board_geometry.h"
#include "ui/board/go_board.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace {

constexpr int kNameSize = 12;
constexpr int kRankSize = 10;
// The name's and the rank's point sizes, tried in turn until both fit their panel.
constexpr std::array<std::pair<int, int>, 8> kSizeSteps = {
    {{12, 10}, {11, 9}, {10, 8}, {9, 8}, {8, 8}, {7, 8}, {7, 7}, {6, 6}}};
constexpr int kPanelSpacing = 6;  // between the two panels
constexpr int kPanelFrame = 8;    // the panel's 2 px border and 2 px margin on both sides
constexpr int kRowMargins = 16;   // the name row's left and right margins
constexpr int kRowSpacings = 9;   // after the stone and after the name
constexpr int kCaptureGap = 16;   // the least room between the rank and the captures

int text_width(const QString& text, int point_size) {
    return QFontMetrics(ui_font("Yu Gothic UI", point_size, true)).horizontalAdvance(text);
}

// What a panel needs besides its name and rank: its border and margins, the stone, the gaps
// and the captures (measured from the labels, since the panel's own layout may not have caught
// up with a font just set).
int panel_overhead(const QLabel* stone, const QLabel* captures) {
    return kPanelFrame + kRowMargins + kRowSpacings + kCaptureGap + stone->sizeHint().width() +
           captures->sizeHint().width();
}

}  // namespace

int GoBoard::panel_side_for(int window_width) const {
    const int aligned = panel_side_padding(geometry.cell_size, window_width);
    int need = 0;
    const std::tuple<const QLabel*, const QLabel*, const QLabel*, const QLabel*> rows[] = {
        {black_name_label, black_rank_label, black_stone_label, black_cap_label},
        {white_name_label, white_rank_label, white_stone_label, white_cap_label}};
    for (const auto& [name, rank, stone, captures] : rows) {
        need = std::max(need, text_width(name->text(), kNameSize) +
                                  text_width(rank->text(), kRankSize) +
                                  panel_overhead(stone, captures));
    }
    const int roomy = (window_width - kPanelSpacing - 2 * need) / 2;
    return std::max(6, std::min(aligned, roomy));
}

void GoBoard::fit_panel_texts() {
    const QWidget* top = window();
    if (!top || top->width() <= 0 || !black_name_label || !white_name_label) return;
    const int side = panel_side_for(top->width());
    const int panel_width = (top->width() - 2 * side - kPanelSpacing) / 2;
    const struct {
        QLabel* name;
        QLabel* rank;
        const QLabel* stone;
        const QLabel* captures;
    } rows[] = {{black_name_label, black_rank_label, black_stone_label, black_cap_label},
                {white_name_label, white_rank_label, white_stone_label, white_cap_label}};
    for (const auto& row : rows) {
        const int room = panel_width - panel_overhead(row.stone, row.captures);
        // The name gives way first; the rank keeps a readable size as long as it can.
        std::pair<int, int> sizes = kSizeSteps.back();
        for (const std::pair<int, int>& step : kSizeSteps) {
            if (text_width(row.name->text(), step.first) +
                    text_width(row.rank->text(), step.second) <=
                room) {
                sizes = step;
                break;
            }
        }
        const QFont name_font = ui_font("Yu Gothic UI", sizes.first, true);
        const QFont rank_font = ui_font("Yu Gothic UI", sizes.second, true);
        if (row.name->font() != name_font) row.name->setFont(name_font);
        if (row.rank->font() != rank_font) row.rank->setFont(rank_font);
    }
}

}  // namespace jorvo
