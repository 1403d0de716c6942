// App: tournament play — the request window the match button opens in tournament mode, the
// challenge window the drawn opponent's request opens, keeping both truthful when the game
// starts, the challenge goes, the request lapses, watching starts or the board is reset, and
// the user's place in the tournament as the server tells it, to the end of the tournament.

#include <QMainWindow>

#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/dialogs/tournament_offer_dialog.h"
#include "ui/dialogs/tournament_request_dialog.h"

namespace jorvo {

namespace {

auto log() {
    return logging::channel("app.tournament");
}

}  // namespace

void App::open_tournament_request_dialog() {
    if (_tournament_request_dialog && !_tournament_request_dialog->closed()) {
        raise_dialog(BoardDialog::Match);
        return;
    }
    // The server shows a tournament player only the drawn opponent, and names it; until it has,
    // whoever else is online is nobody's opponent.
    std::optional<DrawnOpponent> opponent;
    const std::string me = own_handle();
    const std::string drawn = _drawn_opponent();
    for (const net::cloud::OnlineUser& user : _online_users) {
        if (user.handle.empty() || user.handle == me || user.handle != drawn) continue;
        opponent = DrawnOpponent{user.handle, user.rank};
        break;
    }
    try {
        _tournament_request_dialog = new TournamentRequestDialog(
            root, this, {tournament_info, api_base_url(), me}, opponent, _is_hosting);
    } catch (const std::exception& e) {
        log()->error("Tournament request window failed: {}", e.what());
        _tournament_request_dialog = nullptr;
    }
}

void App::_show_tournament_offer(const nlohmann::json& offer) {
    const std::string name = offer.value("name", std::string());
    if (name.empty() || name != _drawn_opponent()) {
        log()->info("Challenge of {} not shown: not the drawn opponent", name);
        _offer_dialog_open = false;
        return;
    }
    if (_tournament_offer_dialog && !_tournament_offer_dialog->closed()) {
        if (_tournament_offer_dialog->challenger() == name) {
            _tournament_offer_dialog->raise();
            return;
        }
        // Left from an earlier round's opponent.
        _tournament_offer_dialog->_close();
    }
    try {
        _tournament_offer_dialog = new TournamentOfferDialog(
            root, this, {tournament_info, api_base_url(), own_handle()}, offer);
        _offer_dialog_open = true;
    } catch (const std::exception& e) {
        log()->error("Tournament challenge window failed: {}", e.what());
        _tournament_offer_dialog = nullptr;
        _offer_dialog_open = false;
    }
}

void App::_tournament_offer_gone(const std::string& name) {
    if (!_tournament_offer_dialog || _tournament_offer_dialog->closed()) return;
    if (_tournament_offer_dialog->challenger() != name) return;
    _tournament_offer_dialog->_close();
    _tournament_offer_dialog = nullptr;
    show_notice(L("msg_taken_title"), L("msg_offer_gone"));
}

void App::_close_tournament_windows() {
    if (_tournament_request_dialog && !_tournament_request_dialog->closed()) {
        _tournament_request_dialog->clear_hosting();
        _tournament_request_dialog->_close();
    }
    _tournament_request_dialog = nullptr;
    if (_tournament_offer_dialog && !_tournament_offer_dialog->closed()) {
        _tournament_offer_dialog->_close();
    }
    _tournament_offer_dialog = nullptr;
}

void App::_drop_tournament_windows() {
    if (_tournament_request_dialog) {
        if (_tournament_request_dialog->is_hosting()) {
            _tournament_request_dialog->clear_hosting();
            if (_is_hosting) stop_hosting("user");
        }
        _tournament_request_dialog->_cleanup();
    }
    _tournament_request_dialog = nullptr;
    if (_tournament_offer_dialog) _tournament_offer_dialog->_cleanup();
    _tournament_offer_dialog = nullptr;
}

std::string App::_drawn_opponent() const {
    if (!tournament_mode_on || !_tournament_status || !_tournament_status->participant) return {};
    return _tournament_status->opponent;
}

void App::_on_tournament_status(const nlohmann::json& message) {
    if (!tournament_mode_on) return;
    const net::cloud::TournamentStatus status = net::cloud::read_tournament_status(message);
    log()->info("Tournament: participant={} round={} wins_left={} opponent='{}'",
                status.participant, status.round, status.wins_left, status.opponent);
    _tournament_status = status;
    if (!status.participant) {
        _end_tournament_mode(status.champion);
        return;
    }
    for (TournamentWindow* window :
         {static_cast<TournamentWindow*>(_tournament_request_dialog.data()),
          static_cast<TournamentWindow*>(_tournament_offer_dialog.data())}) {
        if (window && !window->closed()) window->show_round(message);
    }
}

void App::_end_tournament_mode(bool champion) {
    log()->info("Tournament mode ends{}", champion ? ": the title is won" : "");
    // A standing request was for the drawn opponent alone.
    if (_is_hosting && !_current_match_dialog) stop_hosting("user");
    _drop_tournament_windows();
    if (_current_offer_dialog == nullptr) _offer_dialog_open = false;
    tournament_mode_on = false;
    _tournament_status.reset();
    if (go_board && !go_board->net_mode) _show_title([this] { return user_title_text(); });
    show_notice(L("tour_title"), L(champion ? "tour_champion" : "tour_over"));
}

void App::_on_offer_lapsed() {
    if (!_is_hosting) return;
    log()->info("The server dropped our offer after its time-out");
    _is_hosting = false;
    _hosting_cb = nullptr;
    // The match dialog ends its own offer by its own clock.
    if (_current_match_dialog) return;
    if (_tournament_request_dialog && !_tournament_request_dialog->closed()) {
        _tournament_request_dialog->request_lapsed();
    } else if (tournament_mode_on) {
        show_notice(L("tour_title"), L("tour_request_lapsed"));
    }
}

}  // namespace jorvo
