#pragma once
// The list of running games as the watching window shows it: the server's games in their
// display order, the column they are sorted by, and the chosen game, which is kept by its number
// so that it follows the game when a refresh moves it to another row. No toolkit here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/cloud_messages.h"

namespace jorvo {

// The watching window's own texts (title, buttons, column names, game types), looked up by
// language code; Japanese for an unknown language, the key itself for an unknown key.
std::string spectator_text(std::string_view key, std::string_view language);

class SpectatorList {
  public:
    static constexpr int COLUMNS = 7;
    using Game = net::cloud::GameListEntry;

    // A new list from the server; the choice stays with its game number.
    void set_games(std::vector<Game> games);
    // Sorts by `column` (0…6): the same column again reverses the order, another one sorts
    // ascending. A column out of range changes nothing.
    void sort_by(int column);
    // Chooses the game shown in `row` of the view; a row outside the view changes nothing.
    void choose_row(int row);
    void choose_no(std::optional<int> no);

    const std::vector<Game>& view() const { return view_; }
    std::optional<int> sort_column() const { return sort_column_; }
    bool ascending() const { return ascending_; }
    // The chosen game's number while that game is in the view.
    std::optional<int> chosen_no() const;
    std::optional<int> chosen_row() const;

    // The seven cells of a game: number, Black and White as "handle（rank）" (the handle alone
    // without a rating), the two win rates as "52.5%" or "-", the move count and the type.
    static std::vector<std::string> cells(const Game& game, std::string_view language);

  private:
    void arrange();

    std::vector<Game> games_;
    std::vector<Game> view_;
    std::optional<int> chosen_;
    std::optional<int> sort_column_;
    bool ascending_ = true;
};

}  // namespace jorvo
