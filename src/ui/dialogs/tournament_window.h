#pragma once
// What the two tournament windows share: the title, the heading of the user's round (asked of
// the server on a worker as soon as the window is built), the rows of the drawn opponent and
// the tournament's terms, and a row of pill buttons at the right. Nothing about a tournament
// game is chosen here: the terms are the tournament's and the opponent was drawn.

#include <QWidget>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ui/dialogs/tournament_terms.h"
#include "ui/widgets/glossy_button.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace jorvo {

class GlossyPillButton;
class MatchHost;

// What a tournament window needs to know besides its host.
struct TournamentSetup {
    std::optional<nlohmann::json> tournament;  // the tournament record of the login
    std::string api_base_url;                  // empty: the round is not asked for
    std::string own_handle;                    // empty: the round is not asked for
};

class TournamentWindow : public QWidget {
    Q_OBJECT

  public:
    ~TournamentWindow() override;

    bool closed() const { return closed_; }
    // The application's clean-up (watching starts, reset): the window goes and tells nobody.
    void _cleanup();
    const TournamentTerms& terms() const { return terms_; }
    // The heading for the user's place as the server gives it (round, wins left, start), when
    // it tells of a change while the window is open.
    void show_round(const nlohmann::json& participant);

    QLabel* title_label = nullptr;
    QLabel* heading_label = nullptr;
    QLabel* player_value = nullptr;
    QLabel* rank_value = nullptr;
    QLabel* time_value = nullptr;
    QLabel* komi_value = nullptr;

  protected:
    TournamentWindow(QWidget* main_window, MatchHost* app, const TournamentSetup& setup);

    // The texts of the language of the moment, made again after a language change.
    using Text = std::function<std::string()>;
    // Builds the title, heading and rows; the subclass adds its buttons to button_row().
    void build(Text title, const std::string& player, Text rank);
    GlossyPillButton* add_button(Text text, Rgb base, Rgb focus, std::function<void()> command);
    QVBoxLayout* column() const { return column_; }
    // Hides the window and lets it go; false when it was closed already.
    bool shut_down();
    void place_and_show();

    MatchHost* app_;
    QWidget* main_window_;
    TournamentTerms terms_;

  private:
    void start_round_query(const TournamentSetup& setup);

    QVBoxLayout* column_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    // The user's place as the server last told it, for the heading.
    std::optional<nlohmann::json> participant_;
    bool closed_ = false;
};

}  // namespace jorvo
