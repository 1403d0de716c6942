// App: what each message of the game server means to the client. One dispatcher hands every
// type to the flow that owns it; types whose feature is not part of the client yet are logged.

#include <QMainWindow>

#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "net/cloud_messages.h"
#include "ui/accessibility/board_speech.h"
#include "ui/accessibility/live_region.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/dialogs/watch_list_dialog.h"
#include "ui/sound/sound.h"

namespace jorvo {

namespace cloud = net::cloud;

namespace {

auto log() {
    return logging::channel("app.session");
}

// An offer without a "name" reads as "?" instead of throwing, so it matches no ordinary handle.
// The comparison is exact, including case.
bool lists_offer_from(const std::vector<nlohmann::json>& offers, const std::string& name) {
    for (const nlohmann::json& offer : offers) {
        if (offer.value("name", std::string("?")) == name) return true;
    }
    return false;
}

}  // namespace

// Goes through the typed MatchOffer and writes the result back as one flat object, so the dialogs
// get the same keys whatever the server left out or added. The sender's handle moves from `from`
// to "name", the key that lists_offer_from and the duplicate check in _handle_cloud_message look
// for.
nlohmann::json App::offer_record(const nlohmann::json& match_offer) {
    const cloud::MatchOffer offer = cloud::read_match_offer(match_offer);
    const MatchSettings& c = offer.conditions;
    return {{"type", "match_offer"},
            {"name", offer.from},
            {"rank", offer.rank},
            {"elo", offer.elo},
            {"main_time", c.main_time},
            {"byo_time", c.byo_time},
            {"byo_periods", c.byo_periods},
            {"komi", c.komi},
            {"time_control", c.time_control},
            {"fischer_increment", c.fischer_increment}};
}

// Runs the resume check first, then one branch by type. Several branches return early, so code
// added after the chain would not run for every message. An exception from a reader or a flow ends
// the handling of this message only; whatever state was changed before it stays changed.
void App::_handle_cloud_message(const nlohmann::json& message) {
    const std::string type = cloud::message_type(message);
    try {
        // A returning player hears first whether the game it left is still on.
        if (_resume_check_due) {
            // Cleared before anything else, so only the first message after the flag was set is
            // tested, whatever its type. Left set, it would make a later ordinary message look
            // like the server's answer about the kept game.
            _resume_check_due = false;
            if (type == "game_resume") {
                _server_game_starting();
                _resume_cloud_game(message);
                return;
            }
            // A first message of any other type means the server no longer has the game this
            // client was holding. After giving it up there is no return: the message itself still
            // has to be handled below.
            if (_awaiting_resume) {
                _give_up_kept_game("The game ended while the connection was down",
                                   L("net_game_ended_away"));
            }
        }

        // A full list replaces the known users and a change edits them in place; both then go
        // through the same comparison with the previous set of handles.
        if (type == "online_list" || type == "online_change") {
            if (type == "online_list") {
                _online_users = cloud::read_online_list(message);
            } else {
                cloud::apply_online_change(_online_users, cloud::read_online_change(message));
            }
            std::set<std::string> now;
            for (const auto& user : _online_users) {
                now.insert(user.handle);
                if (user.is_bot) _known_bots.insert(user.handle);
            }
            // Before the first list there is no previous set, so nobody counts as gone. Later,
            // with {A, B} before and {B, C} now, A has left: its declined entry is erased and a
            // new offer from A is shown again. A known robot keeps its entry even when it drops
            // off the list.
            if (_prev_online) {
                for (const std::string& gone : *_prev_online) {
                    if (!now.count(gone) && !_known_bots.count(gone)) _declined_offers.erase(gone);
                }
            }
            _prev_online = std::move(now);
        } else if (type == "match_offer") {
            const nlohmann::json offer = offer_record(message);
            const std::string from = offer["name"].get<std::string>();
            // Offers that arrive during a network game, or from someone already declined, are
            // dropped and not queued: nothing is stored for later.
            if (!go_board || go_board->net_mode || is_offer_declined(from)) return;
            if (from.empty() || (current_user && from == current_user->handle_name)) return;
            // A tournament player plays its drawn opponent only: other offers are not shown.
            if (tournament_mode_on && from != _drawn_opponent()) {
                log()->info("Offer of {} ignored: not the drawn tournament opponent", from);
                return;
            }
            // Has to be worked out before the offer is added below, or every offer would count as
            // listed already. An offer sent again by the same player still reaches the dialog, but
            // without a second sound and announcement.
            const bool listed = (_current_match_dialog &&
                                 lists_offer_from(_current_match_dialog->get_offers(), from)) ||
                                (_current_offer_dialog &&
                                 lists_offer_from(_current_offer_dialog->get_offers(), from));
            if (!listed) {
                play_challenge_arrival_localized();
                announce(root, offer_speech(offer, _known_bots.count(from) > 0));
            }
            if (_current_match_dialog) {
                _current_match_dialog->add_cloud_offer(offer);
            } else if (_current_offer_dialog && !_current_offer_dialog->closed()) {
                _current_offer_dialog->add_cloud_offer(offer);
            } else if (_current_offer_dialog) {
                // The pointer is still set but its window has closed, so the offer would be added
                // where nobody sees it. It is dropped and a new dialog is made.
                log()->warn("Stale offer dialog; recreating");
                _current_offer_dialog = nullptr;
                _offer_dialog_open = true;
                _show_cloud_offer(offer);
            } else {
                // Set before the call, because _show_cloud_offer takes it back to false when it
                // skips the popup or fails to create it.
                _offer_dialog_open = true;
                _show_cloud_offer(offer);
            }
        } else if (type == "match_accepted" || type == "match_started") {
            // Read before any state changes: a message that cannot be read throws here and leaves
            // the current state as it was.
            const cloud::MatchAccepted accepted = cloud::read_match_accepted(message);
            _server_game_starting();
            _clock_viewer_on = accepted.clock_viewer;
            _game_rated = accepted.rated;
            const int colour = accepted.you_are_black ? BLACK : WHITE;
            const RobotStrength robot{accepted.bot_visits, accepted.bot_human_profile,
                                      accepted.bot_human_lambda, accepted.bot_fallback_visits};
            // Tested before the opponent's kind: when this account plays as the robot, the game is
            // an ordinary cloud game even if the opponent is a robot too.
            if (_persona_bot_mode) {
                // This account is the robot: an ordinary game whose moves its engine chooses.
                _start_cloud_game(colour, accepted.opponent, accepted.rank, accepted.elo);
                // The board runs the game either way; only the local engine is left out when the
                // server computes the moves.
                if (accepted.server_computes) {
                    log()->info("[botdiag] the server reads for us");
                    return;
                }
                _persona_solo_start(accepted.self_human_profile, accepted.self_visits,
                                    accepted.self_human_lambda);
                return;
            }
            // Must come before the plain is_bot test, which is true for these games as well and
            // would start the local robot game instead.
            if (accepted.is_bot && accepted.offloaded) {
                _start_offload_game(colour, accepted.opponent, accepted.rank, accepted.elo, robot);
                return;
            }
            if (accepted.is_bot) {
                _start_ai_game(colour, accepted.opponent, accepted.rank, accepted.elo, robot);
                return;
            }
            _start_cloud_game(colour, accepted.opponent, accepted.rank, accepted.elo);
        } else if (type == "game_resume") {
            // Reached when the resume check above did not take the message. A board already in a
            // network game ignores it, so a running game is not replaced.
            if (go_board && !go_board->net_mode) _resume_cloud_game(message);
        } else if (type == "match_declined") {
            // Nothing to do: the offer simply stays open for others.
        } else if (type == "match_cancelled") {
            const std::string from = cloud::read_match_cancelled(message);
            if (!from.empty()) remove_offer_everywhere(from);
            if (!from.empty()) _tournament_offer_gone(from);
            // _waiting_for_accept is empty when nobody is waited for, so a message without a name
            // would compare equal; the second test keeps the notice from appearing then.
            if (_waiting_for_accept == from && !from.empty()) {
                _waiting_for_accept.clear();
                show_notice(L("msg_taken_title"), L("msg_offer_gone"));
            }
        } else if (type == "offer_lapsed") {
            _on_offer_lapsed();
        } else if (type == "tournament_status") {
            _on_tournament_status(message);
        } else if (type == "match_taken") {
            const cloud::MatchTaken taken = cloud::read_match_taken(message);
            // Only this reason ends the waiting and tells the user. For any other one the two
            // players' offers are still removed below, without a notice.
            if (taken.reason == "playing") {
                _waiting_for_accept.clear();
                show_notice(L("msg_taken_title"), L("msg_opponent_busy"));
            }
            if (!taken.offerer.empty()) remove_offer_everywhere(taken.offerer);
            if (!taken.accepter.empty()) remove_offer_everywhere(taken.accepter);
            // Taken by its own challenger's game elsewhere; an acceptance of the user's own
            // request starts the game, which closes the window anyway.
            if (!taken.offerer.empty()) _tournament_offer_gone(taken.offerer);
        } else if (type == "move" || type == "pass" || type == "resign" || type == "timeout" ||
                   type == "score_result" || type == "clock" || type == "game_end") {
            if (go_board) _handle_net_message(message);
            // The board takes the opponent's move first, and game_over is read after that, so a
            // pass that ends the game schedules no reply. The job runs 300 ms later, outside this
            // handler.
            if (_persona_solo && (type == "move" || type == "pass") && go_board &&
                !go_board->game.game_over) {
                _persona_solo_job = after(300, [this] { _persona_solo_play(); });
            }
        } else if (type == "opponent_disconnected") {
            if (go_board && go_board->net_mode) {
                _start_disconnect_countdown(cloud::read_grace_sec(message));
            }
        } else if (type == "rating_update") {
            _on_rating_update(message);
        } else if (type == "record_refused") {
            _on_record_refused(message);
        } else if (type == "opponent_reconnected") {
            _stop_disconnect_countdown();
            if (go_board && go_board->net_mode) {
                go_board->_show_temp_overlay(
                    ShownText([] { return QString::fromStdString(L("opp_reconnected")); }), 3000);
            }
        } else if (type == "opponent_timeout_disconnect") {
            _stop_disconnect_countdown();
            // Spectating is tested before net_mode, so a watched game ends with a result worded
            // for a watcher and not with the user's own win notice.
            if (go_board && go_board->_spectating) {
                end_watched_game(
                    [this, colour = _spec_color_word(cloud::read_disconnected_handle(message))] {
                        return _spec_result_text("spec_result_disconnect", colour);
                    });
            } else if (go_board && go_board->net_mode) {
                go_board->end_network_game();
                // Such a win is neither recorded nor rated on this side.
                go_board->_own_result_pending = false;
                _show_title([this] { return user_title_text(); });
                const std::string handle = current_user ? current_user->handle_name : "";
                show_notice(L("game_over_title"), handle.empty() ? L("win_by_disconnect_anon")
                                                                 : L("win_by_disconnect", handle));
            }
        } else if (type == "game_aborted") {
            // The server that ran the game stopped: nobody won, nothing is rated.
            _stop_disconnect_countdown();
            if (go_board && go_board->_spectating) {
                end_watched_game([] { return L("game_aborted_overlay"); });
            } else if (go_board && go_board->net_mode && !go_board->game.game_over) {
                go_board->end_network_game();
                go_board->_own_result_pending = false;
                _show_title([this] { return user_title_text(); });
                show_notice(L("game_over_title"), L("game_aborted_notice"));
            }
        } else if (type == "spectate_state") {
            _start_spectating(message);
        } else if (type == "form") {
            _apply_spectate_form(message);
        } else if (type == "game_list") {
            // A list that arrives after the window was closed is dropped; it does not open the
            // window again.
            if (_spectator_dialog && !_spectator_dialog->closed()) {
                _spectator_dialog->update_games(cloud::read_game_list(message));
            }
        } else if (type == "offload_takeover") {
            _offload_taken_over();
        } else {
            // A type this client does not know changes nothing beyond the resume check above,
            // which it can still settle.
            log()->debug("Unhandled server message type '{}'", type);
        }
    } catch (const std::exception& e) {
        log()->warn("Handling '{}' failed: {}", type, e.what());
    }
}

// Callers set _offer_dialog_open first. Where no dialog results here, the flag and the pointer are
// reset together, so that the next offer starts from a clean state. The tournament path returns
// without touching either.
void App::_show_cloud_offer(const nlohmann::json& offer) {
    if (tournament_mode_on && go_board && !go_board->net_mode) {
        _show_tournament_offer(offer);
        return;
    }
    if (!go_board || go_board->net_mode) {
        log()->info("Cloud offer popup skipped (go_board={} net_mode={})", go_board != nullptr,
                    go_board && go_board->net_mode);
        _offer_dialog_open = false;
        _current_offer_dialog = nullptr;
        return;
    }
    try {
        MatchOfferDialogOptions options;
        options.scheduler = scheduler_;
        auto* dialog = new MatchOfferDialog(root, this, offer, std::nullopt, true, options);
        _current_offer_dialog = dialog;
    } catch (const std::exception& e) {
        // If the constructor throws, the assignment above is never reached, so the pointer could
        // still hold an earlier value; it is cleared along with the flag.
        log()->error("Failed to create cloud offer dialog: {}", e.what());
        _offer_dialog_open = false;
        _current_offer_dialog = nullptr;
    }
}

// Covers both windows and the pending offers, since an offer may be in any of them. A name that is
// not pending is simply not erased. Declined names are left alone: withdrawing an offer does not
// undo the user's refusal.
void App::remove_offer_everywhere(const std::string& name) {
    if (_current_offer_dialog) _current_offer_dialog->remove_offer_by_name(name);
    if (_current_match_dialog) _current_match_dialog->remove_offer_by_name(name);
    _pending_offers.erase(name);
}

}  // namespace jorvo
