// App: the matchmaking windows seen from the controller — which ones it can open, the user as
// they show it, and the notices of the flows.

#include <QMainWindow>
#include <QPushButton>

#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "core/ratings.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/dialogs/tournament_request_dialog.h"
#include "ui/dialogs/watch_list_dialog.h"
#include "ui/widgets/message_box.h"

namespace jorvo {

namespace {

// Opens or raises the matchmaking windows, carries offers between them and gives them the user's
// details. Offers wait in _pending_offers, keyed by name: keep_pending_offers fills it and
// take_pending_offers empties it, together with an open offers dialog. open_match_dialog stores
// its offers there before building the window. The user getters have a fallback for when nobody is
// signed in.
auto log() {
    return logging::channel("app");
}

}  // namespace

bool App::has_dialog(BoardDialog kind) const {
    return kind == BoardDialog::Match || kind == BoardDialog::Spectator ||
           kind == BoardDialog::Records || kind == BoardDialog::Review;
}

// True means a window was found and brought forward; false leaves it to the caller to open one.
bool App::raise_dialog(BoardDialog kind) {
    QWidget* open = nullptr;
    if (kind == BoardDialog::Match) {
        if (_current_match_dialog) {
            // An open tournament request window stands in for the match dialog, but only when
            // there is no match dialog.
            open = _current_match_dialog;
        } else if (_tournament_request_dialog && !_tournament_request_dialog->closed()) {
            open = _tournament_request_dialog;
        }
    } else if (kind == BoardDialog::Records) {
        open = _current_kifu_dialog;
    } else if (kind == BoardDialog::Spectator) {
        // A dialog whose window is gone is forgotten, and a new one opens.
        if (_spectator_dialog && !_spectator_dialog->closed()) open = _spectator_dialog;
    }
    // Kinds without a branch above, such as Review, also end here.
    if (!open) return false;
    open->show();
    open->raise();
    open->activateWindow();
    return true;
}

// Hands the offers over and forgets them, so a second call returns only what has arrived since.
std::vector<nlohmann::json> App::take_pending_offers() {
    std::vector<nlohmann::json> offers;
    // An open offers dialog hands its offers to the match dialog that takes its place.
    if (_current_offer_dialog) {
        offers = _current_offer_dialog->take_offers_and_close();
        // The dialog has just been closed, so its pointer and flag are cleared together.
        _current_offer_dialog = nullptr;
        _offer_dialog_open = false;
    }
    for (auto& [name, offer] : _pending_offers) {
        // Tested again because a name may have been declined after its offer was kept.
        if (!is_offer_declined(name)) offers.push_back(offer);
    }
    _pending_offers.clear();
    return offers;
}

// A later offer from the same name replaces the earlier one: two from A leave only the second.
// Offers without a name share the key "?".
void App::keep_pending_offers(const std::vector<nlohmann::json>& offers) {
    for (const nlohmann::json& offer : offers) {
        const std::string name = offer.value("name", std::string("?"));
        if (!is_offer_declined(name)) _pending_offers[name] = offer;
    }
}

void App::open_match_dialog(const std::vector<nlohmann::json>& offers) {
    if (_current_match_dialog) {
        raise_dialog(BoardDialog::Match);
        return;
    }
    // The dialog takes the kept offers itself on its first refresh, and listens by itself.
    keep_pending_offers(offers);
    _stop_match_listener();
    try {
        MatchDialogOptions options;
        options.scheduler = scheduler_;
        _current_match_dialog = new MatchDialog(root, this, options);
        _last_focused_dialog = _current_match_dialog;
    } catch (const std::exception& e) {
        log()->error("Match dialog failed: {}", e.what());
        // With the pointer null, the next call tries to build the dialog again and does not try to
        // raise it.
        _current_match_dialog = nullptr;
    }
}

std::string App::own_handle() const {
    return current_user ? current_user->handle_name : std::string();
}

std::string App::own_display_rank() const {
    // An account made without a rating is shown by the rank it was made with everywhere (title,
    // panel, offers, banner), and by "?" only when it has neither.
    const std::string rank = banner_rank();
    return rank.empty() ? std::string("?") : rank;
}

double App::own_elo() const {
    return current_user ? current_user->elo_rating : 0;
}

// Without a positive rating this falls back to the account's "rank" field, if that is text. A
// rating of 0 with "3k" gives "3k"; a numeric or absent field gives an empty string, not "?".
std::string App::banner_rank() const {
    if (!current_user) return {};
    const int elo = static_cast<int>(current_user->elo_rating);
    if (elo > 0) return elo_to_display_rank(elo, get_language());
    const auto it = current_user->fields.find("rank");
    return it != current_user->fields.end() && it->is_string() ? it->get<std::string>()
                                                               : std::string();
}

// Empty until the first online list arrives, which lets callers tell "not known yet" from "nobody
// online".
std::optional<std::set<std::string>> App::online_handles() const {
    return _prev_online;
}

void App::prepare_board_for_new_game() {
    if (go_board) go_board->_prepare_for_new_game();
}

// Leaves the offers in the dialog, unlike take_pending_offers.
std::vector<nlohmann::json> App::offers_of_open_offer_dialog() const {
    if (!_current_offer_dialog) return {};
    return _current_offer_dialog->get_offers();
}

void App::show_notice(const std::string& title, const std::string& text) {
    show_info(root, QString::fromStdString(title), QString::fromStdString(text));
}

}  // namespace jorvo
