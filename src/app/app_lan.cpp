// App: games on the local network — the offer listener and the offers it brings up, the user's
// offer hosted on the LAN while there is no server connection, joining a LAN offer, the game
// connection (the host keeps both clocks and the joiner shows them), a lost peer, and the
// online-status datagram.

#include <QMainWindow>
#include <random>

#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "core/ratings.h"
#include "net/cloud_messages.h"
#include "net/lan/datagram_listener.h"
#include "net/lan/game_server.h"
#include "net/lan/lan_config.h"
#include "net/lan/lan_join.h"
#include "net/lan/lan_messages.h"
#include "net/lan/network_game.h"
#include "ui/accessibility/board_speech.h"
#include "ui/accessibility/live_region.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/dialogs/tournament_offer_dialog.h"
#include "ui/sound/sound.h"

namespace jorvo {

namespace lan = net::lan;
namespace cloud = net::cloud;

namespace {

auto log() {
    return logging::channel("app.lan");
}

std::string own_name_or(const std::optional<UserRecord>& user, const std::string& fallback) {
    return user ? user->handle_name : fallback;
}

// A rank someone announced, else the first rating of that rank.
double announced_elo(std::optional<double> elo, const std::string& rank) {
    // A missing, zero or negative rating counts as not announced.
    if (elo && *elo > 0) return *elo;
    return rank_to_initial_elo(rank);
}

// A peer older than keepalives is never taken for gone: only silence after keepalives counts.
constexpr int kLanKeepaliveMs = 2000;
constexpr int kLanSilenceMs = 8000;

}  // namespace

// ---- The offer listener ------------------------------------------------------------------------

void App::_start_match_listener() {
    // An earlier listener goes first, so a repeated call replaces it and never leaves two running.
    _stop_match_listener();
    _match_listening = true;
    _offer_dialog_open = false;
    auto back = ui_poster();
    // The callback only parses the datagram and drops what is no offer. The rest is posted through
    // the UI poster, because _on_lan_offer works on dialogs and App state.
    _match_listener = std::make_shared<lan::DatagramListener>(
        lan::lan_endpoints().offer_port, [back, this](const lan::Datagram& datagram) {
            const std::optional<lan::LanOffer> offer = lan::read_match_offer(datagram.text);
            if (!offer) return;
            back([this, record = lan::offer_record(*offer), from = datagram.from] {
                _on_lan_offer(record, from);
            });
        });
    // A port that cannot be bound leaves the App as if it had never listened; nothing tries again
    // until the next start.
    if (!_match_listener->start()) {
        log()->debug("Failed to bind match listener socket");
        _match_listener.reset();
        _match_listening = false;
    }
}

void App::_stop_match_listener() {
    // Cleared first: offers already posted but not yet handled are then dropped by _on_lan_offer.
    _match_listening = false;
    if (_match_listener) _match_listener->stop();
    _match_listener.reset();
}

void App::_resume_match_listener() {
    _offer_dialog_open = false;
    _start_match_listener();
}

// Takes an offer through the filters in turn: not listening, the user's own, declined. What
// remains joins the open offers dialog, or opens one if no other offer is being shown.
void App::_on_lan_offer(const nlohmann::json& offer, const std::string& address) {
    if (!_match_listening) return;  // heard before the listener stopped
    const std::string name = offer.value("name", std::string("?"));
    // The name is what marks an offer as the user's own, since a broadcast can come back to its
    // sender.
    if (current_user && name == current_user->handle_name) return;
    if (is_offer_declined(name)) return;
    if (_current_offer_dialog && !_current_offer_dialog->closed()) {
        _current_offer_dialog->add_lan_offer(offer, address);
        _current_offer_dialog->_refresh_list();
        return;
    }
    if (_offer_dialog_open || _tournament_offer_dialog) return;
    // Taken before the dialog exists, so a second offer cannot open another one. _show_offer gives
    // it back if it shows nothing, and _start_match_listener clears it.
    _offer_dialog_open = true;
    _show_offer(offer, address);
}

void App::_show_offer(const nlohmann::json& offer, const std::string& address) {
    if (!go_board || go_board->net_mode) {
        _offer_dialog_open = false;
        return;
    }
    // The offers dialog listens by itself.
    _stop_match_listener();
    play_challenge_arrival_localized();
    announce(root, offer_speech(offer, false));
    MatchOfferDialogOptions options;
    options.scheduler = scheduler_;
    _current_offer_dialog = new MatchOfferDialog(root, this, offer, address, false, options);
}

// ---- The user's offer --------------------------------------------------------------------------

void App::_start_lan_hosting() {
    // Replaces a running server quietly: no match_taken goes out, because the user's offer still
    // stands.
    _stop_lan_server(false);
    // Each server gets its own number. A joiner reported by an earlier one carries an old number,
    // and _on_server_connect turns it away. Games draw on the same counter.
    const int serial = ++_lan_serial;
    auto back = ui_poster();
    _server = std::make_shared<lan::GameServer>(
        own_name_or(current_user, "?"), current_user ? own_display_rank() : "?", _hosting_elo,
        _match_settings,
        [back, this, serial](lan::Socket connection, const std::string& address,
                             const lan::MatchAccept& accept) {
            // Shared ownership lets the posted call carry the connection; if nobody takes it over,
            // it closes with the last owner.
            auto shared = std::make_shared<lan::Socket>(std::move(connection));
            back([this, serial, shared, address, accept] {
                _on_server_connect(serial, shared, address, accept);
            });
        });
    // After a failed start _server is null, which the other hosting methods read as not hosting.
    if (!_server->start()) {
        log()->warn("The offer cannot be made on the local network");
        _server.reset();
    }
}

// With withdrawn set, the network is told that the offer is gone, with an empty joiner name.
// Without a server nothing is sent, so a second call does not announce it again.
void App::_stop_lan_server(bool withdrawn) {
    if (!_server) return;
    _server->stop();
    _server.reset();
    if (!withdrawn) return;
    const lan::LanEndpoints endpoints = lan::lan_endpoints();
    if (!lan::send_datagram(endpoints.broadcast_address, endpoints.taken_port,
                            lan::match_taken_datagram({own_name_or(current_user, ""), {}}))) {
        log()->debug("match_taken broadcast failed");
    }
}

// The host's side of a join: announce the offer as taken, draw the colours, send game_start, and
// only when that went out end the hosting and open the game.
void App::_on_server_connect(int serial, std::shared_ptr<lan::Socket> connection,
                             const std::string& address, const lan::MatchAccept& accept) {
    // The offer was withdrawn while the joiner knocked: the connection just closes.
    if (!_server || serial != _lan_serial) return;
    log()->info("LAN joiner {} from {}", accept.name, address);
    const lan::LanEndpoints endpoints = lan::lan_endpoints();
    // Unlike a withdrawal, this names the joiner. A failed broadcast is only logged and does not
    // hold up the game.
    if (!lan::send_datagram(
            endpoints.broadcast_address, endpoints.taken_port,
            lan::match_taken_datagram({own_name_or(current_user, ""), accept.name}))) {
        log()->debug("match_taken broadcast failed");
    }
    std::random_device random;
    // An even draw: 0 makes the host black, 1 white. game_start carries the joiner's side of it,
    // so a white host sends true, which _on_lan_joined reads as joiner_black.
    const int my_color = std::uniform_int_distribution<int>(0, 1)(random) == 0 ? BLACK : WHITE;
    if (!lan::net_send(connection->fd(), lan::game_start(my_color == WHITE, _match_settings))) {
        // The joiner went at once; the offer stays open for another.
        log()->warn("game_start could not be sent; hosting goes on");
        // Starts a fresh server under a new number, so further connections of the old one are
        // refused.
        _start_lan_hosting();
        return;
    }
    _stop_lan_server(false);
    // Moved out and cleared before use, so it runs once at most and may itself set a new callback.
    // The explicit null is needed because a moved-from std::function has no defined content.
    std::function<void()> hosting_cb = std::move(_hosting_cb);
    _hosting_cb = nullptr;
    _start_lan_game(my_color, accept.name, accept.rank, announced_elo(accept.elo, accept.rank),
                    _match_settings, connection, true);
    if (hosting_cb) hosting_cb();
}

// ---- Joining an offer ---------------------------------------------------------------------------

void App::join_match(const std::string& address, const nlohmann::json& offer,
                     std::function<void()> on_done) {
    // A malformed offer ends here: there is no connection attempt, and on_done is not called.
    const std::optional<lan::LanOffer> terms = lan::read_offer_record(offer);
    if (!terms) {
        log()->warn("LAN offer from {} cannot be joined: it is malformed", address);
        return;
    }
    // Built before the work is handed over, so the worker gets finished data and does not read the
    // user's record itself.
    const nlohmann::json accept = lan::match_accept(
        own_name_or(current_user, "?"), current_user ? own_display_rank() : "?", own_elo());
    const int port = lan::offer_port(*terms);
    if (!_lan_joins) _lan_joins = std::make_shared<lan::JoinWorkers>();
    auto back = ui_poster();
    _lan_joins->run([back, this, address, port, accept, offer, on_done = std::move(on_done)] {
        // Connecting and waiting for the host's answer happen on the worker; the UI sees only the
        // finished result, in the posted call below.
        auto result = std::make_shared<lan::JoinResult>(lan::join_lan_game(address, port, accept));
        back([this, result, offer, on_done] {
            // A connection error is shown to the user, an answer without a start ends silently,
            // and only a start leads on to the board and on_done.
            if (!result->error.empty()) {
                show_notice(L("msg_error"), L("msg_connect_fail", result->error));
                return;
            }
            if (!result->start) return;  // the host said something else or nothing
            _on_lan_joined(std::make_shared<lan::Socket>(std::move(result->connection)),
                           *result->start, offer);
            if (on_done) on_done();
        });
    });
}

void App::_on_lan_joined(std::shared_ptr<lan::Socket> connection, const lan::GameStart& start,
                         const nlohmann::json& offer) {
    // The board may have taken up another game while the join was under way. Returning drops the
    // last hold on the connection, which closes it.
    if (!go_board || go_board->net_mode) {
        log()->info("A LAN game started while another is on the board; it is left");
        return;
    }
    // The offer supplies the opponent's name, rank and rating; colour and conditions come from the
    // host's start message, so both sides play by what the host sent last.
    const std::optional<lan::LanOffer> terms = lan::read_offer_record(offer);
    const std::string name = terms ? terms->name : "?";
    const std::string rank = terms ? terms->rank : "?";
    const double elo =
        announced_elo(terms ? std::optional<double>(terms->elo) : std::nullopt, rank);
    _start_lan_game(start.joiner_black ? BLACK : WHITE, name, rank, elo, start.conditions,
                    std::move(connection), false);
}

// ---- The game ---------------------------------------------------------------------------------

void App::_start_lan_game(int my_color, const std::string& opponent_name,
                          const std::string& opponent_rank, double opponent_elo,
                          const MatchSettings& conditions, std::shared_ptr<lan::Socket> socket,
                          bool host) {
    if (!go_board) return;
    _stop_lan_game();
    // Closing the match dialog would start the listener again: it stops after.
    _close_windows_for_game();
    _stop_match_listener();
    _clock_viewer_on = false;
    // What a LAN game changes is `_lan_game`'s to say.
    _game_rated = true;
    _start_network_game(my_color, opponent_name, opponent_rank, conditions, opponent_elo);
    const int serial = ++_lan_serial;
    auto back = ui_poster();
    _net_game = std::make_shared<lan::NetworkGame>(
        std::move(*socket),
        [back, this, serial](nlohmann::json message) {
            back(
                [this, serial, message = std::move(message)] { _on_net_message(serial, message); });
        },
        [back, this, serial] { back([this, serial] { _on_net_disconnect(serial); }); });
    GoBoard& board = *go_board;
    // Left from an earlier game, these would hide a real loss of this one.
    board._resign_disconnect = false;
    board._pass_disconnect = false;
    board._timeout_disconnect = false;
    _lan_game = true;
    _lan_is_host = host;
    _net_game->start();
    if (host) _lan_clock_job = after(1000, [this] { _lan_clock_tick(); });
    _lan_silent_rounds = 0;
    _lan_peer_keeps_alive = false;
    _lan_keepalive_job = after(kLanKeepaliveMs, [this, serial] { _lan_keepalive_tick(serial); });
    // Resigning on either turn is a LAN game's, which was not known when the board was set up.
    board._sync_turn_buttons();
    _update_online_status(true);
}

void App::_lan_keepalive_tick(int serial) {
    if (serial != _lan_serial || !_net_game || !go_board || !go_board->net_mode) return;
    ++_lan_silent_rounds;
    if (_lan_peer_keeps_alive && _lan_silent_rounds * kLanKeepaliveMs >= kLanSilenceMs) {
        log()->warn("The LAN peer has been silent for {} ms; it is gone", kLanSilenceMs);
        const std::shared_ptr<lan::NetworkGame> silent = _net_game;
        _on_net_disconnect(serial);
        silent->stop();
        return;
    }
    _net_game->send({{"type", "keepalive"}});
    _lan_keepalive_job = after(kLanKeepaliveMs, [this, serial] { _lan_keepalive_tick(serial); });
}

bool App::resign_on_any_turn() const {
    // Off turn a LAN peer that vanished would otherwise leave no way out of the game.
    return _lan_game && go_board && go_board->net_mode;
}

void App::_network_game_ended() {
    // The title names the opponent only while the game runs; an unrated game (LAN) has no
    // rating update to put it back.
    if (current_user) _show_title([this] { return user_title_text(); });
    _show_deferred_promotion();
    // An offer shown, accepted or not, stopped the listener; the idle board hears offers again.
    if (current_user && !_match_listening && !_current_offer_dialog && !_current_match_dialog) {
        _start_match_listener();
    }
}

// Takes the message by value because the host adds to it: whatever it sends carries both clocks
// under "clk" as soon as both exist, so moves keep the joiner's display in step too.
void App::_lan_send(nlohmann::json message) {
    if (!_net_game) {
        log()->debug("No LAN peer to send '{}' to", cloud::message_type(message));
        return;
    }
    if (_lan_is_host && go_board && go_board->timer_black && go_board->timer_white) {
        message["clk"] = cloud::clock_snapshot(clock_state(*go_board->timer_black),
                                               clock_state(*go_board->timer_white));
    }
    _net_game->send(message);
}

// One step a second, and each step books the next. The chain ends by not booking again: when the
// game is over, the connection is gone or a player's time has run out.
void App::_lan_clock_tick() {
    if (!go_board || !_net_game || !_lan_is_host) return;
    GoBoard& board = *go_board;
    if (!board.net_mode || board.game.game_over) return;
    // While the clocks stand still nothing is counted or sent, but the chain goes on, so counting
    // resumes without a new start.
    if (board._timer_running) {
        const int mover = board.game.current_player;
        if (GameClock* clock = board.clock_of(mover)) {
            // A false result means the mover's time is up. The peer is told first, while the game
            // is still open here, and the tick is not booked again.
            if (!tick(*clock)) {
                _lan_send({{"type", "timeout"}, {"player", mover == BLACK ? "black" : "white"}});
                board.handle_network_timeout(mover);
                return;
            }
            board._play_byoyomi_if_enabled(clock);
        }
        board._update_time_display();
        // Holds no times itself; _lan_send adds them.
        _lan_send({{"type", "clock"}});
    }
    _lan_clock_job = after(1000, [this] { _lan_clock_tick(); });
}

void App::_on_net_message(int serial, const nlohmann::json& message) {
    if (serial != _lan_serial || !_net_game || !_lan_game) return;
    _lan_silent_rounds = 0;
    if (cloud::message_type(message) == "keepalive") {
        _lan_peer_keeps_alive = true;
        return;
    }
    const std::optional<nlohmann::json> accepted =
        lan::read_peer_message(message, _lan_is_host ? lan::PeerRole::Joiner : lan::PeerRole::Host);
    if (!accepted) {
        log()->debug("LAN message '{}' ignored", cloud::message_type(message));
        return;
    }
    // The peer plays only its own stones: a stone or pass on the user's turn would be played
    // for the user.
    const std::string type = cloud::message_type(*accepted);
    if ((type == "move" || type == "pass") && go_board && go_board->my_color &&
        go_board->game.current_player == *go_board->my_color) {
        log()->warn("LAN '{}' of the peer on the user's own turn ignored", type);
        return;
    }
    _handle_net_message(*accepted);
}

void App::_on_net_disconnect(int serial) {
    // A connection left over from a LAN game says nothing about a game of another kind.
    if (serial != _lan_serial || !_lan_game) return;
    _lan_clock_job.cancel();
    _lan_keepalive_job.cancel();
    _net_game.reset();
    _handle_disconnect();
}

void App::_handle_disconnect() {
    if (!go_board) return;
    GoBoard& board = *go_board;
    // A game that ended normally is followed by the connection's end.
    for (bool* ended :
         {&board._resign_disconnect, &board._pass_disconnect, &board._timeout_disconnect}) {
        if (*ended) {
            *ended = false;
            return;
        }
    }
    if (!board.net_mode) return;
    board._stop_timer();
    board.end_network_game();
    board._own_result_pending = false;
    _show_title([this] { return current_user ? user_title_text() : std::string(); });
    show_notice(L("msg_disconnect"), L("msg_disconnected"));
}

void App::_stop_lan_game() {
    _lan_clock_job.cancel();
    _lan_keepalive_job.cancel();
    if (!_net_game) return;
    ++_lan_serial;
    _net_game->stop();
    _net_game.reset();
}

// ---- Online status -----------------------------------------------------------------------------

void App::_update_online_status(bool online) {
    if (!current_user) return;
    std::string opponent;
    // The opponent is whoever holds the other colour; outside a network game the name stays empty.
    if (go_board && go_board->net_mode && go_board->my_color) {
        opponent = *go_board->my_color == BLACK ? go_board->white_name : go_board->black_name;
    }
    const lan::LanEndpoints endpoints = lan::lan_endpoints();
    lan::send_datagram(endpoints.broadcast_address, endpoints.status_port,
                       lan::status_datagram(current_user->handle_name, online, opponent));
}

}  // namespace jorvo
