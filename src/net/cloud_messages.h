#pragma once
// The JSON messages spoken over the game server's WebSocket, in both directions: builders that
// write every field, and readers that apply the documented defaults to missing or unreadable
// fields and never throw. Shared by the client's flows and by the server.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/match_settings.h"
#include "core/move.h"
#include "core/time_control.h"

namespace jorvo::net::cloud {

using Json = nlohmann::json;

// One frame's text: the object as JSON, non-ASCII written as it is (invalid UTF-8 replaced).
std::string serialize(const Json& message);
// The object of one frame; nullopt when the text is not JSON, not an object, or nests deeper
// than JSON_MAX_NESTING.
std::optional<Json> parse(std::string_view text);
// `type` when it is text, else empty.
std::string message_type(const Json& message);

// ---- clock snapshots (`clk`) ----

struct ClockSnapshot {
    std::optional<ClockStateUpdate> b;
    std::optional<ClockStateUpdate> w;
};

// All four fields of both sides.
Json clock_snapshot(const ClockState& black, const ClockState& white);
// `clk` of a message; members that are missing or not objects stay empty.
ClockSnapshot read_clock_snapshot(const Json& message);

// ---- client to server ----

Json set_ai_preference(bool ai_enabled);
// "fischer" alone; byoyomi with main_time (seconds), byo_time and byo_periods.
Json set_bot_conditions(const MatchSettings& conditions);
Json client_capability(double kata_vps);
Json set_tournament();
Json match_offer_broadcast(const std::string& rank, double elo, const MatchSettings& conditions);
Json match_cancel(const std::string& reason);  // "user" or "timeout"
Json match_accept(const std::string& target, const std::string& rank, double elo);
Json match_decline(const std::string& target);
Json tournament_decline();
// Game messages; `clk` only when given (games against the local AI).
Json move(int x, int y, const std::optional<Json>& clk = std::nullopt);
Json pass(const std::optional<Json>& clk = std::nullopt);
Json resign(const std::optional<Json>& clk = std::nullopt);
// The robot's resignation in a game against the local AI, relayed by the user's client: `from`
// names the robot, since a "resign" without it is the user's own.
Json robot_resign(const std::string& robot, const Json& clk);
Json clock(const Json& clk);
Json game_end();
// "game_abort": the robot game the user's client computes cannot go on through no one's fault
// (its engine failed to start or stopped answering): it ends without a result, unlike
// "game_end", which counts as leaving the game.
Json game_abort(const std::string& reason);
Json reset_state();
Json set_busy(bool on);
Json set_status(const std::string& status);
Json list_games();
Json spectate_join(int no);
Json spectate_leave();
Json bot_ready();
Json bot_move(int x, int y);
Json bot_pass();

struct GameRecordKifu {
    std::string black_name, black_rank, white_name, white_rank;
    std::string result;
    double komi = 7.5;
    std::string sgf;
};

struct RecordGame {
    std::string opponent;
    bool opponent_is_bot = false;
    std::string my_color = "black";
    int my_elo = 0;
    int opponent_elo = 0;
    std::string result_for_me;
    std::string result_for_opponent;
    int total_moves = 0;
    std::optional<GameRecordKifu> kifu;  // null when building it failed
};

Json record_game(const RecordGame& record);
// nullopt when a required field is missing or of the wrong type (server side: refused).
std::optional<RecordGame> read_record_game(const Json& message);

// Server side: an offer's conditions with the same defaults as a received offer.
struct OfferTerms {
    std::string rank;
    double elo = 0;
    MatchSettings conditions;
};
OfferTerms read_offer_broadcast(const Json& message);

// Server side: a stone's point when both coordinates are integers on the board.
std::optional<Point> read_board_point(const Json& message);

// ---- server to client ----

Json login_ok();
Json pong();

struct OnlineUser {
    std::string handle;
    bool is_bot = false;
    std::string rank;
};
Json online_list(const std::vector<OnlineUser>& users);
std::vector<OnlineUser> read_online_list(const Json& message);

// "online_change": what changed in the online list since the last list or change: `users`
// holds the entries that are new or changed (same objects as "online_list"), `left` the
// handles no longer online. A client that logs in gets the whole list once, then changes.
struct OnlineChange {
    std::vector<OnlineUser> users;
    std::vector<std::string> left;
    bool empty() const { return users.empty() && left.empty(); }
};
Json online_change(const OnlineChange& change);
// Entries without a text handle are skipped.
OnlineChange read_online_change(const Json& message);
// The list after the change: the handles of `left` gone, each entry of `users` in place of the
// one with its handle or else added at the end.
void apply_online_change(std::vector<OnlineUser>& list, const OnlineChange& change);

struct MatchOffer {
    std::string from;
    std::string rank;
    double elo = 0;
    MatchSettings conditions;  // 600 / 30 / 5 / 7.5 / "byoyomi" / 0 when missing
};
Json match_offer(const MatchOffer& offer);
MatchOffer read_match_offer(const Json& message);

struct MatchAccepted {
    std::string opponent;  // `from` of "match_accepted", `opponent` of "match_started"
    bool you_are_black = false;
    std::string rank;
    double elo = 0;
    bool clock_viewer = false;
    bool is_bot = false;
    bool offloaded = false;
    bool server_computes = false;
    // False: the game changes no rating (the user's own client computes the robot).
    bool rated = true;
    int bot_visits = 50;
    int bot_fallback_visits = 50;  // bot_visits when missing
    std::string bot_human_profile;
    double bot_human_lambda = 100000000;
    std::optional<int> self_visits;
    std::optional<std::string> self_human_profile;
    std::optional<double> self_human_lambda;
    std::optional<int> self_fallback_visits;
};
// type is "match_accepted" (opponent in `from`) or "match_started" (in `opponent`).
Json match_accepted(const std::string& type, const std::string& opponent, bool you_are_black,
                    const std::string& rank, double elo);
MatchAccepted read_match_accepted(const Json& message);

Json match_cancelled(const std::string& from);
std::string read_match_cancelled(const Json& message);

// To the offerer alone: the server dropped its offer after the offer time-out.
Json offer_lapsed();

// "tournament_status": a tournament player's place in the running tournament, sent once the
// server knows it after "set_tournament" and whenever it changes. `participant` false: the
// tournament is over for the player (with the title when `champion`).
struct TournamentStatus {
    bool participant = false;
    int round = 0;
    int wins_left = 0;
    std::string scheduled_at;
    std::string opponent;  // of the undecided game; empty while the next one is not drawn
    bool champion = false;
    bool operator==(const TournamentStatus&) const = default;
};
Json tournament_status(const TournamentStatus& status);
TournamentStatus read_tournament_status(const Json& message);

struct MatchTaken {
    std::string reason;
    std::string offerer;
    std::string accepter;
};
Json match_taken(const MatchTaken& taken);
MatchTaken read_match_taken(const Json& message);

// Relayed game messages with the server's clock snapshot.
Json relayed_move(int x, int y, const Json& clk);
Json relayed_pass(const Json& clk);
Json relayed_resign(const std::string& from, const Json& clk);
Json timeout(const std::string& player, const Json& clk);  // "black" or "white"
Json game_end_notice(const Json& clk);
Json clock_notice(const Json& clk);
// The three messages of every turn, written straight as frame text (the same objects as the
// builders above give): `clk_text` is a `clk` object as JSON text.
std::string relayed_move_text(int x, int y, std::string_view clk_text);
std::string relayed_pass_text(std::string_view clk_text);
std::string clock_notice_text(std::string_view clk_text);

struct ReceivedMove {
    int x = 0;
    int y = 0;
    ClockSnapshot clk;
};
ReceivedMove read_move(const Json& message);
std::string read_timeout_player(const Json& message);
std::string read_resign_from(const Json& message);

// "rating_update": after a game the server rated, the rating it stored for the user, sent once
// the storage holds it. The client shows this number instead of working out its own.
struct StoredRating {
    double elo = 0;        // the stored rating after the game
    double old_elo = 0;    // the rating the game started with
    std::string outcome;   // "win", "loss" or "draw"
    std::string opponent;  // the opponent's handle
};
Json rating_update(const StoredRating& rating);
// nullopt without a finite, positive `elo`.
std::optional<StoredRating> read_rating_update(const Json& message);

// "record_refused": the record the user sent of a finished game was not taken (it disagrees
// with the server's own account of the game, or the server knows no such game), so that the
// client keeps it itself. Older clients ignore it.
Json record_refused(const std::string& reason);
std::string read_record_refused_reason(const Json& message);

Json opponent_disconnected(int grace_sec);
// 60 when missing, null or 0.
int read_grace_sec(const Json& message);
Json opponent_reconnected();
Json opponent_timeout_disconnect(const std::string& handle);
std::string read_disconnected_handle(const Json& message);

// Sent to a player of a running game who logs in again, right after "login_ok": the whole game
// so that the client can put it back on the board and play on.
struct GameResume {
    std::string opponent;
    bool you_are_black = false;  // `your_color` "black"; anything else is White
    std::string rank;            // the opponent's display rank
    double elo = 0;              // the opponent's rating
    MatchSettings tc;            // 600 / 30 / 5 / 7.5 / "byoyomi" / 0 for missing fields
    MoveHistory moves;           // stones and passes only, in order
    ClockSnapshot clk;
    bool black_to_move = true;  // `to_move`; after the last move's opposite colour when missing
    bool tournament = false;
    bool rated = true;  // as in "match_accepted"
    // A robot game: the robot's side is this client's to compute again, with the strength as
    // in "match_accepted" (`offloaded`: the server's game, whose robot moves this client sends).
    bool is_bot = false;
    bool offloaded = false;
    int bot_visits = 50;
    int bot_fallback_visits = 50;
    std::string bot_human_profile;
    double bot_human_lambda = 100000000;
};
// `moves` is written with stones and passes; a resignation ends it.
Json game_resume(const std::string& opponent, bool you_are_black, const std::string& rank,
                 double elo, const MatchSettings& tc, const MoveHistory& moves, const Json& clk,
                 bool black_to_move, bool tournament);
// nullopt when the message names no opponent or any move is malformed (an unknown type or
// colour, a stone without an integer point on the board): a game that cannot be rebuilt
// exactly is not rebuilt at all.
std::optional<GameResume> read_game_resume(const Json& message);

struct SpectateMove {
    std::string type = "move";  // "move" or "pass"
    bool black = true;
    int x = 0;
    int y = 0;
};

struct SpectateState {
    int no = 0;
    std::string black, white;
    double black_elo = 0, white_elo = 0;
    MatchSettings tc;
    std::vector<SpectateMove> moves;
    ClockSnapshot clk;
    std::optional<double> black_form, white_form;
};
// nullopt when `ok` is false or missing.
std::optional<SpectateState> read_spectate_state(const Json& message);

struct GameListEntry {
    int no = 0;
    std::string black, white;
    double black_elo = 0, white_elo = 0;
    std::optional<double> black_form, white_form;
    int moves = 0;
    bool tournament = false;
};
std::vector<GameListEntry> read_game_list(const Json& message);

struct FormRates {
    std::optional<double> b, w;
};
FormRates read_form(const Json& message);

}  // namespace jorvo::net::cloud
