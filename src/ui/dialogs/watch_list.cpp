/*
 * Supplies the data side of the game list: set_games() stores the server's order in games_, and
 * arrange() derives view_ from it by the current sort column and direction. Rows are indexes into
 * view_, while the choice is held as a game number and turned back into a row by searching view_.
 * The free functions and cells() turn one game into display text for a given language, without
 * touching the sort.
 */
#include "ui/dialogs/watch_list.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <variant>

#include "core/ratings.h"

namespace jorvo {

namespace {

struct TextRow {
    std::string_view key;
    const char* ja;
    const char* en;
    const char* zh;
    const char* ko;
};

constexpr TextRow kTexts[] = {
    {"title", "観戦 - 対局一覧", "Watch - Ongoing Games", "观战 - 对局一览", "관전 - 대국 목록"},
    {"open", "開く", "Open", "打开", "열기"},
    {"close", "閉じる", "Close", "关闭", "닫기"},
    {"col_no", "NO", "NO", "NO", "NO"},
    {"col_black", "黒", "Black", "黑", "흑"},
    {"col_white", "白", "White", "白", "백"},
    {"col_bform", "形勢(黒)", "Eval(B)", "形势(黑)", "형세(흑)"},
    {"col_wform", "形勢(白)", "Eval(W)", "形势(白)", "형세(백)"},
    {"col_moves", "総手数", "Moves", "总手数", "총수"},
    {"col_type", "対局種別", "Type", "对局类别", "대국 종별"},
    {"normal", "通常対局", "Normal", "普通对局", "일반 대국"},
    {"tournament", "トーナメント", "Tournament", "锦标赛", "토너먼트"},
};

// Typed keys: a column holds one kind of value, so any two games compare.
using SortKey = std::variant<double, std::string>;

// A missing rate becomes -1.0, below any real percentage, so ascending order puts those games
// ahead of one at 0.0%, and descending order puts them last.
SortKey sort_key(const SpectatorList::Game& game, int column) {
    switch (column) {
        case 0:
            return static_cast<double>(game.no);
        case 1:
            return game.black;
        case 2:
            return game.white;
        case 3:
            return game.black_form.value_or(-1.0);
        case 4:
            return game.white_form.value_or(-1.0);
        case 5:
            return static_cast<double>(game.moves);
        default:
            // The type is compared by its internal key, not its translated text, so the order is
            // the same in every language: "normal" sorts before "tournament".
            return std::string(game.tournament ? "tournament" : "normal");
    }
}

std::string player_cell(const std::string& handle, double elo, std::string_view language) {
    // An elo of exactly 0 stands for no rating; otherwise the fraction is dropped before the rank
    // lookup, so 1499.9 is looked up as 1499.
    if (elo == 0) return handle;
    return handle + "（" + elo_to_display_rank(static_cast<int>(elo), language) + "）";
}

std::string rate_cell(const std::optional<double>& rate) {
    if (!rate) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", *rate);
    return text;
}

}  // namespace

std::string spectator_text(std::string_view key, std::string_view language) {
    for (const TextRow& row : kTexts) {
        if (row.key != key) continue;
        if (language == "en") return row.en;
        if (language == "zh") return row.zh;
        if (language == "ko") return row.ko;
        return row.ja;
    }
    return std::string(key);
}

void SpectatorList::set_games(std::vector<Game> games) {
    games_ = std::move(games);
    arrange();
}

void SpectatorList::sort_by(int column) {
    if (column < 0 || column >= COLUMNS) return;
    if (sort_column_ == column) {
        ascending_ = !ascending_;
    } else {
        sort_column_ = column;
        ascending_ = true;
    }
    arrange();
}

void SpectatorList::choose_row(int row) {
    if (row < 0 || row >= static_cast<int>(view_.size())) return;
    // Keeps the number, not the row, because the next arrange() may put another game in this row.
    chosen_ = view_[static_cast<std::size_t>(row)].no;
}

void SpectatorList::choose_no(std::optional<int> no) {
    chosen_ = no;
}

std::optional<int> SpectatorList::chosen_no() const {
    // chosen_ itself is not cleared when its game leaves the list, so the choice takes effect
    // again if a later list brings that number back.
    if (chosen_row()) return chosen_;
    return std::nullopt;
}

std::optional<int> SpectatorList::chosen_row() const {
    if (!chosen_) return std::nullopt;
    for (std::size_t i = 0; i < view_.size(); ++i) {
        if (view_[i].no == *chosen_) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::vector<std::string> SpectatorList::cells(const Game& game, std::string_view language) {
    // Number 0 is shown as an empty cell.
    return {game.no != 0 ? std::to_string(game.no) : std::string(),
            player_cell(game.black, game.black_elo, language),
            player_cell(game.white, game.white_elo, language),
            rate_cell(game.black_form),
            rate_cell(game.white_form),
            std::to_string(game.moves),
            spectator_text(game.tournament ? "tournament" : "normal", language)};
}

void SpectatorList::arrange() {
    // Starts again from games_ rather than from the last view, so ties fall back to the server's
    // order and not to the order left by an earlier sort.
    view_ = games_;
    if (!sort_column_) return;
    const int column = *sort_column_;
    // Stable either way: games with equal keys keep the server's order.
    if (ascending_) {
        std::stable_sort(view_.begin(), view_.end(), [column](const Game& a, const Game& b) {
            return sort_key(a, column) < sort_key(b, column);
        });
    } else {
        std::stable_sort(view_.begin(), view_.end(), [column](const Game& a, const Game& b) {
            // Descending swaps the operands instead of negating the ascending test: a negated "<"
            // is true for equal keys, which breaks the strict ordering std::stable_sort requires.
            return sort_key(b, column) < sort_key(a, column);
        });
    }
}

}  // namespace jorvo
