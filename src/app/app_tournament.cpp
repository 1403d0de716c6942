// App: tournament play — the request window the match button opens in tournament mode, the
// challenge window the drawn opponent's request opens, and keeping both truthful when the game
// starts, the challenge goes, watching starts or the board is reset.

#include <QMainWindow>

#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "ui/board/go_board.h"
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
    // The server shows a tournament player only the drawn opponent.
    std::optional<DrawnOpponent> opponent;
    const std::string me = own_handle();
    for (const net::cloud::OnlineUser& user : _online_users) {
        if (user.handle.empty() || user.handle == me) continue;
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
    if (_tournament_offer_dialog && !_tournament_offer_dialog->closed()) {
        if (_tournament_offer_dialog->challenger() == name) {
            _tournament_offer_dialog->raise();
            return;
        }
        // Only the drawn opponent can challenge; a new challenge replaces an older one.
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

}  // namespace jorvo
