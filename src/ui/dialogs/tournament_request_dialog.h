#pragma once
// TournamentRequestDialog: in tournament mode the board's match button opens this in place of
// the match dialog. It shows the drawn opponent (the other player the server lets the user see)
// and asks only whether to request the game, with the tournament's terms. Withdrawing is no
// forfeit, and closing leaves a standing request as it is.

#include <optional>
#include <string>

#include "ui/dialogs/tournament_window.h"

namespace jorvo {

struct DrawnOpponent {
    std::string handle;
    std::string rank;
};

class TournamentRequestDialog : public TournamentWindow {
    Q_OBJECT

  public:
    // `requested`: a request of an earlier window still stands.
    TournamentRequestDialog(QWidget* main_window, MatchHost* app, const TournamentSetup& setup,
                            std::optional<DrawnOpponent> opponent, bool requested = false);

    void _on_request();
    void _on_withdraw();
    // The window goes (close button, close box, the application's close request); a standing
    // request stays.
    void _close();
    // The application withdrew the request itself.
    void clear_hosting();
    // The server dropped the request after its time-out: it can be made again.
    void request_lapsed();
    bool is_hosting() const { return hosting_; }

    QLabel* status_label = nullptr;
    GlossyPillButton* request_button = nullptr;
    GlossyPillButton* withdraw_button = nullptr;
    GlossyPillButton* close_button = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void show_state();
    // The status line shows the text of `key`, in each new language too.
    void show_status(const std::string& key);

    std::string status_key_;
    std::optional<DrawnOpponent> opponent_;
    bool hosting_ = false;
};

}  // namespace jorvo
