#pragma once
// TournamentOfferDialog: in tournament mode the drawn opponent's request opens this in place of
// the incoming offers dialog. Accepting starts the game with the offer's terms; declining, after
// a question, loses the game and the tournament; closing decides nothing and the challenge can
// be answered when it comes again.

#include <QPointer>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ui/dialogs/tournament_window.h"

class QMessageBox;

namespace jorvo {

class TournamentOfferDialog : public TournamentWindow {
    Q_OBJECT

  public:
    // `offer` is the offer record the dialogs list ("name", "rank", the terms).
    TournamentOfferDialog(QWidget* main_window, MatchHost* app, const TournamentSetup& setup,
                          nlohmann::json offer);

    void _on_accept();
    // Asks first; only "Yes" declines.
    void _on_decline();
    // The window goes with reason "close": nothing is declined.
    void _close();
    // The challenger's handle (`name`, else `from`, of the offer).
    const std::string& challenger() const { return challenger_; }
    // This window lists no offers.
    std::vector<nlohmann::json> get_offers() const { return {}; }

    GlossyPillButton* accept_button = nullptr;
    GlossyPillButton* decline_button = nullptr;
    GlossyPillButton* close_button = nullptr;
    // The open decline question, if any.
    QPointer<QMessageBox> decline_question;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void decline_confirmed();
    void finish(const std::string& reason);

    nlohmann::json offer_;
    std::string challenger_;
};

}  // namespace jorvo
