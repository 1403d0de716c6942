/*
 * Turns one offer record into a window with three outcomes. Accept, decline and close all end in
 * finish(), which shuts the window and tells the host at most once. Messages to the server go out
 * only after that, so a second click meets closed() and sends nothing. Declining takes a detour
 * through a message box whose finished signal leads on to decline_confirmed().
 */
#include "ui/dialogs/tournament_offer_dialog.h"

#include <QCloseEvent>
#include <QMessageBox>

#include "base/lang.h"
#include "base/log.h"
#include "core/ratings.h"
#include "net/cloud_messages.h"
#include "ui/dialogs/match_host.h"
#include "ui/widgets/glossy_pill_button.h"
#include "ui/window_keys.h"

namespace jorvo {

namespace {

auto log() {
    return logging::channel("tournament");
}

// A missing key and a value of another type both give an empty string: a "rank" of 5 reads like no
// rank at all.
std::string text_field(const nlohmann::json& offer, const char* key) {
    const auto found = offer.find(key);
    return found != offer.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string challenger_of(const nlohmann::json& offer) {
    std::string name = text_field(offer, "name");
    return name.empty() ? text_field(offer, "from") : name;
}

// The challenger's rank in the language on screen when the offer carries a rating, else as the
// offer says it.
std::string rank_of(const nlohmann::json& offer) {
    if (!offer.is_object()) return {};
    const auto elo = offer.find("elo");
    // A rating of 0 or less counts as none and falls through to the "rank" text. The cast cuts
    // fractions off, so 1523.7 is looked up as 1523.
    if (elo != offer.end() && elo->is_number() && elo->get<double>() > 0) {
        return elo_to_display_rank(static_cast<int>(elo->get<double>()), get_language());
    }
    return text_field(offer, "rank");
}

}  // namespace

// challenger_ is read from offer_, not from the moved-from parameter, so offer_ must stay declared
// before it. build() has to run before add_button(), which needs the button row, and
// place_and_show() last, when the content to be measured is complete.
TournamentOfferDialog::TournamentOfferDialog(QWidget* main_window, MatchHost* app,
                                             const TournamentSetup& setup, nlohmann::json offer)
    : TournamentWindow(main_window, app, setup),
      offer_(std::move(offer)),
      challenger_(offer_.is_object() ? challenger_of(offer_) : std::string()) {
    build([name = terms_.name] { return L("tour_offer_title", name); }, challenger_,
          [offer = offer_] { return rank_of(offer); });
    accept_button = add_button([] { return L("btn_accept"); }, {85, 165, 45}, {0, 100, 0},
                               [this] { _on_accept(); });
    set_default_button(accept_button);
    accept_button->setObjectName("tournament_accept");
    decline_button = add_button([] { return L("btn_decline"); }, {232, 57, 41}, {162, 32, 65},
                                [this] { _on_decline(); });
    decline_button->setObjectName("tournament_decline");
    close_button = add_button([] { return L("btn_close"); }, {159, 160, 160}, {89, 88, 87},
                              [this] { _close(); });
    close_button->setObjectName("tournament_close");
    place_and_show();
}

// The window is shut first, but shut_down() only schedules the deletion, so offer_ and challenger_
// can still be read here. Without an own handle the rank is sent as "?".
void TournamentOfferDialog::_on_accept() {
    if (closed()) return;
    finish("accept");
    if (!app_) return;
    app_->prepare_board_for_new_game();
    app_->set_cloud_game_params(offer_);
    const std::string handle = app_->own_handle();
    app_->send_cloud_message(net::cloud::match_accept(
        challenger_, handle.empty() ? "?" : app_->own_display_rank(), app_->own_elo()));
}

void TournamentOfferDialog::_on_decline() {
    if (closed() || decline_question) return;
    // Never a nested event loop: the answer comes back through the box's signal.
    auto* box = new QMessageBox(QMessageBox::Question, windowTitle(),
                                QString::fromStdString(L("tour_decline_confirm")),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setDefaultButton(QMessageBox::No);
    decline_question = box;
    connect(box, &QMessageBox::finished, this, [this, box](int) {
        // Answered: the question can be asked again at once, before the box is deleted.
        decline_question = nullptr;
        // A box closed without a click on "Yes" lands here too and declines nothing.
        if (box->standardButton(box->clickedButton()) == QMessageBox::Yes) decline_confirmed();
    });
    box->open();
}

void TournamentOfferDialog::decline_confirmed() {
    if (closed()) return;
    // The host hears "close" for a decline as well; the decline itself goes out in the calls
    // below.
    finish("close");
    if (!app_) return;
    // The server takes the speaker from the connection: nobody can forfeit another's game.
    app_->send_cloud_message(net::cloud::tournament_decline());
    if (!challenger_.empty()) app_->decline_offer(challenger_);
    log()->info("Tournament game with {} declined", challenger_);
}

void TournamentOfferDialog::_close() {
    finish("close");
}

// An open question is closed first; that does not count as "Yes", so it cannot decline.
// shut_down() is true once, which keeps a repeated call from telling the host again.
void TournamentOfferDialog::finish(const std::string& reason) {
    if (decline_question) decline_question->close();
    if (!shut_down()) return;
    if (app_) app_->on_offer_dialog_closed(this, reason);
}

void TournamentOfferDialog::closeEvent(QCloseEvent* event) {
    _close();
    event->accept();
}

}  // namespace jorvo
