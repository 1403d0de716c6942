// App: the online session with the game server — the connection and its once-per-session
// messages, the heartbeat and availability, declined offers, the closing callbacks of the offer
// dialogs, and what a lost or renewed connection means.

#include <QFrame>
#include <QMainWindow>

#include "app/app.h"
#include "base/environment.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/server_settings.h"
#include "core/ratings.h"
#include "net/cloud_client.h"
#include "net/cloud_messages.h"
#include "store/window_settings.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/dialogs/review_screen.h"

namespace jorvo {

namespace cloud = net::cloud;

namespace {

auto log() {
    return logging::channel("app.session");
}

constexpr int kAiPreferenceDelayMs = 1000;
constexpr int kTournamentDelayMs = 1200;
constexpr int kBotConditionsDelayMs = 1500;
constexpr int kHeartbeatMs = 5000;

// The seconds the server keeps a seat after a lost connection, as far as its settings say (read
// from the cache only: the UI thread never waits for the server here).
int disconnect_grace_sec() {
    constexpr int fallback = 60;
    const auto settings = server_settings_snapshot();
    if (!settings || !settings->is_object() || !settings->contains("grace_sec")) return fallback;
    const auto seconds = setting_as_integer((*settings)["grace_sec"]);
    return seconds && *seconds > 0 && *seconds < 3600 ? static_cast<int>(*seconds) : fallback;
}

}  // namespace

bool App::cloud_connected() const {
    return _cloud_client && _cloud_client->connected();
}

void App::_connect_cloud() {
    if (!current_user || cloud_connected()) return;
    if (_cloud_client) return;  // already connecting or reconnecting on its own
    auto back = ui_poster();
    _cloud_client = std::make_unique<net::CloudClient>(
        CLOUD_SERVER_URL(),
        [back, this](const nlohmann::json& message) {
            back([this, message] { _handle_cloud_message(message); });
        },
        [back, this] { back([this] { _on_cloud_disconnect(); }); },
        [back, this] { back([this] { _on_cloud_reconnect(); }); }, _cloud_timing);
    _cloud_client->set_on_refused([back, this](const nlohmann::json& answer) {
        back([this, answer] { _on_cloud_refused(answer); });
    });
    _cloud_client->connect(current_user->handle_name, _auth_token);
    _cloud_mode = true;
    _report_kata_capability();

    const bool ai_enabled = !_menu_vars_created || _ai_enabled_var != "off";
    after(kAiPreferenceDelayMs, [this, ai_enabled] {
        if (cloud_connected()) send_cloud_message(cloud::set_ai_preference(ai_enabled));
    });
    after(kBotConditionsDelayMs, [this] { _send_bot_conditions_to_server(); });
    after(kTournamentDelayMs, [this] {
        if (cloud_connected() && tournament_mode_on) send_cloud_message(cloud::set_tournament());
    });
}

void App::send_cloud_message(const nlohmann::json& message) {
    if (!cloud_connected()) {
        log()->debug("Not connected; dropped {}", cloud::message_type(message));
        // The offers window has gone when its accept is sent: without a word the user would
        // wait for a game that never comes.
        if (cloud::message_type(message) == "match_accept") {
            show_notice(L("msg_disconnect"), L("net_accept_not_sent"));
        }
        return;
    }
    if (cloud::message_type(message) == "match_accept") {
        // Remembered so that a refusal (the offer went meanwhile) can be told to the user.
        const auto target = message.find("target");
        _waiting_for_accept =
            target != message.end() && target->is_string() ? target->get<std::string>() : "";
    }
    _cloud_client->send(message);
}

void App::_send_status(const std::string& status) {
    if (cloud_connected()) send_cloud_message(cloud::set_status(status));
}

void App::_disconnect_cloud() {
    if (_cloud_client) _cloud_client->disconnect();
    _cloud_client.reset();
    _cloud_mode = false;
    _awaiting_resume = false;
    _resume_check_due = false;
    _resume_give_up_job.cancel();
}

void App::_online_heartbeat() {
    _refresh_availability();
    _update_online_status(true);
    _heartbeat_job = after(kHeartbeatMs, [this] { _online_heartbeat(); });
}

void App::_refresh_availability() {
    bool busy = false;
    if (_current_kifu_dialog) busy = true;
    if (_review_screen) busy = true;
    if (go_board && go_board->_spectating) busy = true;
    if (_board_going_over_a_game()) busy = true;
    if (_busy_told && *_busy_told == busy) return;
    _busy_told = busy;
    if (cloud_connected()) send_cloud_message(cloud::set_busy(busy));
}

// The final position of a game just played, left on the board, keeps nobody from a new game:
// the record is already kept. Stepping back through it, or a record the user opened, does.
bool App::_board_going_over_a_game() const {
    if (!go_board || !go_board->nav_frame || go_board->nav_frame->isHidden()) return false;
    const GoBoard& board = *go_board;
    if (_board_record && board._reviewing && _board_record->shown == board._replay_history) {
        return true;
    }
    return board._replay_index != static_cast<int>(board._replay_history.size());
}

void App::decline_offer(const std::string& name) {
    // A robot challenges again at its own interval: a decline turns down this challenge, not
    // every later one.
    if (!_known_bots.count(name)) _declined_offers.insert(name);
    if (_cloud_mode && _cloud_client) send_cloud_message(cloud::match_decline(name));
}

bool App::is_offer_declined(const std::string& name) const {
    return _declined_offers.count(name) > 0;
}

void App::set_cloud_game_params(const nlohmann::json& offer) {
    _cloud_match_settings = cloud::read_match_offer(offer).conditions;
}

void App::on_match_dialog_closed(QWidget* dialog) {
    if (_current_match_dialog == dialog) _current_match_dialog = nullptr;
    if (_last_focused_dialog == dialog) _last_focused_dialog = nullptr;
    _start_match_listener();
}

void App::on_offer_dialog_closed(QWidget* dialog, const std::string& reason) {
    _offer_dialog_open = false;
    if (_current_offer_dialog == dialog) _current_offer_dialog = nullptr;
    if (_last_focused_dialog == dialog) _last_focused_dialog = nullptr;
    if (reason == "accept") return;
    // The dialog declined what it listed on closing; what it still hands over is kept.
    if (auto* offers = qobject_cast<MatchOfferDialog*>(dialog)) {
        for (const nlohmann::json& offer : offers->get_offers()) {
            const std::string name = offer.value("name", std::string("?"));
            if (!is_offer_declined(name)) _pending_offers[name] = offer;
        }
    }
    _start_match_listener();
}

void App::on_kifu_dialog_closed(QWidget* dialog) {
    if (_current_kifu_dialog == dialog) _current_kifu_dialog = nullptr;
    _refresh_availability();
    if (_last_focused_dialog == dialog) _last_focused_dialog = nullptr;
}

void App::_on_cloud_disconnect() {
    // The server plays an offloaded robot itself once this connection is gone.
    _offload_cleanup();
    // A robot game this client computes waits too: the server keeps its copy of the game for
    // the grace period, and what is played meanwhile could not reach it.
    if (!go_board || !go_board->net_mode) return;
    // A LAN game runs over its own link: the server has nothing of it to give back.
    if (_lan_game) return;
    if (_awaiting_resume) return;
    // The server keeps our seat for its grace period: keep the game and wait for the new login.
    _awaiting_resume = true;
    _resume_check_due = false;
    // Nothing can be played meanwhile: a move would never reach the server's game.
    _stop_disconnect_countdown();
    go_board->set_robot_katago_init_blocking(
        true, ShownText([] { return QString::fromStdString(L("net_reconnecting")); }));
    const int give_up_ms = (disconnect_grace_sec() + 30) * 1000;
    _resume_give_up_job.cancel();
    _resume_give_up_job = after(give_up_ms, [this] {
        if (!_awaiting_resume) return;
        _give_up_kept_game("No connection back within the grace period; the game is over",
                           L("msg_server_disconnect"));
    });
}

void App::_give_up_kept_game(const std::string& reason_for_log, const std::string& notice) {
    _awaiting_resume = false;
    _resume_check_due = false;
    _resume_give_up_job.cancel();
    if (!go_board || !go_board->net_mode) return;
    log()->warn("{}", reason_for_log);
    go_board->end_network_game();
    go_board->_own_result_pending = false;
    // The server has no game left to tell how it ended here.
    _ai_unsent_end.reset();
    _show_title([this] { return user_title_text(); });
    show_notice(L("msg_disconnect"), notice);
    // The server rates the game it ended meanwhile; the board will not ask for it.
    _release_server_rating();
}

void App::_on_cloud_refused(const nlohmann::json& answer) {
    const auto reason =
        answer.is_object() && answer.contains("reason") && answer["reason"].is_string()
            ? answer["reason"].get<std::string>()
            : std::string();
    log()->warn("The server refused the login ({}); no more attempts", reason);
    const bool kept_game = _awaiting_resume;
    // The connection's worker has ended: without this, every later offer and move would vanish
    // into a connection that never comes back.
    _disconnect_cloud();
    const std::string notice = L(reason == "replaced" ? "net_login_replaced" : "net_login_refused");
    if (kept_game && go_board && go_board->net_mode) {
        _give_up_kept_game("The game kept for a new login is given up", notice);
        return;
    }
    show_notice(L("msg_disconnect"), notice);
}

void App::_on_cloud_reconnect() {
    // The server knows the speed per connection.
    _report_kata_capability();
    if (tournament_mode_on) send_cloud_message(cloud::set_tournament());
    if (_is_hosting && current_user) {
        send_cloud_message(
            cloud::match_offer_broadcast(own_display_rank(), own_elo(), _cloud_match_settings));
    }
    // The first message after the login tells whether our game is still on.
    if (_awaiting_resume) _resume_check_due = true;
}

}  // namespace jorvo
