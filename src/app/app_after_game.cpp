// App: what happens when a game of the user ends — its record (the server's, or the local
// database without a connection) and the new rating with its rank and, on a promotion, the
// celebration.

#include <QLabel>
#include <QMainWindow>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/app.h"
#include "base/environment.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/theme.h"
#include "core/ratings.h"
#include "core/sgf.h"
#include "net/api_user_values.h"
#include "net/cloud_messages.h"
#include "store/user_database.h"
#include "ui/board/go_board.h"
#include "ui/effects/promotion_popup.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace cloud = net::cloud;

namespace {

auto log() {
    return logging::channel("app.after_game");
}

// These two words turn the winner's result phrase into the loser's: _build_record_game_msg swaps
// one for the other in the text after the colour.
constexpr std::string_view kWinWord = "勝ち";
constexpr std::string_view kLossWord = "負け";

// Replaces each occurrence from left to right. The search resumes after the inserted text, so a
// replacement that contains the searched word is not replaced again. The searched word must not be
// empty, since an empty one matches everywhere and the text would keep growing.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The first UTF-8 character of the text and the rest.
std::pair<std::string, std::string> split_first_character(const std::string& text) {
    // Both halves come back empty for an empty text, which the caller reads as a result it cannot
    // use.
    if (text.empty()) return {};
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte gives the length of the character: "黒" starts with 0xE9, which is below 0xF0,
    // so it takes 3 bytes. A text that ends before the character is complete also yields two empty
    // halves.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (text.size() < length) return {};
    return {text.substr(0, length), text.substr(length)};
}

// While a game is being replayed, the moves come from the replay history instead of the live game.
// The result is a reference into the board, so it must not outlive it.
const MoveHistory& moves_of_game(const GoBoard& board) {
    return board._reviewing ? board._replay_history : board.game.move_history;
}

// The colour of the current game comes first, then the one remembered from the last game. With
// neither, there is no value, and callers must leave out whatever depends on the user's side.
std::optional<int> user_colour(const GoBoard& board) {
    if (board.my_color == BLACK || board.my_color == WHITE) return board.my_color;
    if (board._last_my_color == BLACK || board._last_my_color == WHITE) return board._last_my_color;
    return std::nullopt;
}

}  // namespace

void App::_save_game_record(const std::string& result_text) {
    if (!go_board) return;
    // The server takes a record only of a game it knows to be over.
    _ai_report_end();
    const GoBoard& board = *go_board;
    const MoveHistory& moves = moves_of_game(board);
    // A game that ended before the first move leaves no record, either here or on the server.
    if (moves.empty()) return;
    // The server keeps records only of games it saw: a LAN game's stays here.
    if (_lan_game || !(_cloud_mode && _cloud_client)) {
        const SaveRecordResult saved =
            db->save_game_record(board.black_name, board.black_rank, board.white_name,
                                 board.white_rank, result_text, board._komi, moves);
        if (!saved) log()->warn("棋譜保存エラー: {}", saved.error);
        return;
    }
    const std::optional<nlohmann::json> message = _build_record_game_msg(result_text);
    if (!message) return;
    // The local copy is filled before sending, because the board may hold another game by the time
    // a refusal arrives.
    LocalRecord record{board.black_name,
                       board.black_rank,
                       board.white_name,
                       board.white_rank,
                       result_text,
                       board._komi,
                       moves};
    if (!cloud_connected()) {
        // Sent now it would be lost: the server never hears of it, so it is kept here instead.
        log()->warn("record_game send failed: not connected; the record is kept locally");
        _keep_record_locally(record);
        return;
    }
    send_cloud_message(*message);
    // Kept so that _on_record_refused can still store the game locally. Only the latest sent
    // record is held; the next one replaces it.
    _record_sent = std::move(record);
}

void App::_keep_record_locally(const LocalRecord& record) {
    if (!db) return;
    const SaveRecordResult saved =
        db->save_game_record(record.black_name, record.black_rank, record.white_name,
                             record.white_rank, record.result_text, record.komi, record.moves);
    if (!saved) log()->warn("棋譜保存エラー: {}", saved.error);
}

void App::_on_record_refused(const nlohmann::json& message) {
    log()->warn("The server refused the record ({}); it is kept locally",
                cloud::read_record_refused_reason(message));
    if (!_record_sent) return;
    _keep_record_locally(*_record_sent);
    // Cleared once stored, so a second refusal cannot save the same game twice.
    _record_sent.reset();
    show_notice(L("game_over_title"), L("net_record_kept_locally"));
}

// Builds the server message from the user's point of view. There is no message unless the result
// starts with 黒 or 白, has text after it, and the user's colour is known.
std::optional<nlohmann::json> App::_build_record_game_msg(const std::string& result_text) const {
    if (!go_board) return std::nullopt;
    const GoBoard& board = *go_board;
    const auto [winner_word, winner_suffix] = split_first_character(result_text);
    if (winner_suffix.empty()) return std::nullopt;
    int winner = 0;
    if (winner_word == "黒") {
        winner = BLACK;
    } else if (winner_word == "白") {
        winner = WHITE;
    } else {
        return std::nullopt;
    }
    // For "黒中押し勝ち" the winner's part is "中押し勝ち" and the loser's becomes "中押し負け". A phrase without
    // 勝ち stays the same for both sides.
    const std::string loser_suffix = replace_all(winner_suffix, kWinWord, kLossWord);
    const std::optional<int> colour = user_colour(board);
    if (!colour) {
        log()->warn("record_game skipped: my_color unavailable");
        return std::nullopt;
    }
    cloud::RecordGame record;
    const bool black = *colour == BLACK;
    record.my_color = black ? "black" : "white";
    // If the user played white and the result is "黒中押し勝ち", the user gets "中押し負け" and the opponent
    // "中押し勝ち".
    record.result_for_me = *colour == winner ? winner_suffix : loser_suffix;
    record.result_for_opponent = *colour == winner ? loser_suffix : winner_suffix;
    record.opponent = black ? board.white_name : board.black_name;
    record.my_elo = current_user ? static_cast<int>(current_user->elo_rating) : 0;
    record.opponent_elo = 0;
    // A bot is recognised by its name alone: AIロボ anywhere in it, or bot_ at the very start, since
    // rfind from position 0 can match nowhere else.
    record.opponent_is_bot =
        !record.opponent.empty() && (record.opponent.find("AIロボ") != std::string::npos ||
                                     record.opponent.rfind("bot_", 0) == 0);
    // Only entries whose action is a move count, so the total can be smaller than the length of
    // the history.
    record.total_moves = static_cast<int>(
        std::count_if(board.game.move_history.begin(), board.game.move_history.end(),
                      [](const MoveRecord& m) { return m.action == MoveAction::Move; }));
    try {
        cloud::GameRecordKifu kifu;
        kifu.black_name = board.black_name;
        kifu.black_rank = board.black_rank;
        kifu.white_name = board.white_name;
        kifu.white_rank = board.white_rank;
        kifu.result = result_text;
        kifu.komi = board._komi;
        kifu.sgf =
            build_sgf(board.game.move_history, board.black_name, board.white_name, board.black_rank,
                      board.white_rank, BOARD_SIZE, board._komi, result_text);
        // Attached only once the SGF is built. If building it throws, the record still goes out,
        // just without the kifu.
        record.kifu = std::move(kifu);
    } catch (const std::exception& e) {
        log()->warn("kifu build failed: {}", e.what());
    }
    return cloud::record_game(record);
}

bool App::_server_rates_game() const {
    return _cloud_mode && _cloud_client && !_lan_game;
}

void App::_update_elo_after_game(std::optional<int> winner) {
    if (!current_user || !go_board) return;
    // The server rates only games it saw; a new rank shown for a LAN game would not stick.
    if (_lan_game) return;
    // Nor does a game the server announced as unrated.
    if (!_game_rated) return;
    if (_server_rates_game()) {
        // Worked out here it would drift from the server's after one missed game: the number
        // shown is the one the server stored, now if it came already, else when it comes.
        _release_server_rating();
        return;
    }
    GoBoard& board = *go_board;
    const double old_elo = current_user->elo_rating;
    // A rating of 0 means there is none to calculate from, for the user here and for the opponent
    // below.
    if (old_elo == 0) return;
    double opponent = board.opponent_elo.value_or(0);
    // The opponent's rating of the last game steps in when the board no longer has a current one.
    if (opponent == 0) opponent = board._last_opponent_elo.value_or(0);
    if (opponent == 0) return;
    const std::optional<int> colour = user_colour(board);
    if (!colour) return;

    // No winner counts as a draw, 0.5. A user playing black scores 1.0 if black won and 0.0 if
    // white did.
    const double score = !winner ? 0.5 : *winner == *colour ? 1.0 : 0.0;
    const int new_elo = calculate_elo_update(old_elo, opponent, score);
    const std::string outcome = score >= 0.999 ? "win" : score <= 0.001 ? "loss" : "draw";
    // The request runs in the background and the new rating is shown without waiting for its
    // answer.
    _api_update_elo(current_user->handle_name, new_elo, outcome, true);
    _show_new_rating(old_elo, new_elo);
}

void App::_server_game_starting() {
    // A rating of the last game that the board never came to show is shown before the next;
    // its promotion, if any, waits for the end of the game that starts now.
    _hold_server_rating = true;
    // The exchange empties the held value as it is read, so the same rating is not shown a second
    // time by _release_server_rating.
    if (const std::optional<double> held = std::exchange(_held_server_rating, std::nullopt);
        held && current_user) {
        _show_new_rating(current_user->elo_rating, *held);
    }
}

// The hold must be lifted first, or _show_new_rating would put off a promotion again. The last
// call then brings up one left waiting from an earlier rating.
void App::_release_server_rating() {
    _hold_server_rating = false;
    const std::optional<double> held = std::exchange(_held_server_rating, std::nullopt);
    if (held && current_user) _show_new_rating(current_user->elo_rating, *held);
    _show_deferred_promotion();
}

void App::_on_rating_update(const nlohmann::json& message) {
    const std::optional<cloud::StoredRating> stored = cloud::read_rating_update(message);
    if (!stored) {
        log()->warn("rating_update without a rating: ignored");
        return;
    }
    log()->info("The server stored the rating {} ({} before, {} against {})", stored->elo,
                stored->old_elo, stored->outcome, stored->opponent);
    if (!current_user) return;
    if (_hold_server_rating) {
        // Held until the game's end or the next start shows it. A second update during the hold
        // replaces the first.
        _held_server_rating = stored->elo;
        return;
    }
    _show_new_rating(current_user->elo_rating, stored->elo);
}

void App::_show_new_rating(double old_elo, double new_elo_value) {
    if (!current_user) return;
    // Rounded to the nearest whole number, so 1499.6 becomes 1500 before its rank is looked up.
    const int new_elo = static_cast<int>(std::lround(new_elo_value));
    const std::string lang = get_language();
    const std::string old_rank = elo_to_rank(static_cast<int>(old_elo), lang);
    const std::string new_rank = elo_to_rank(new_elo, lang);
    const std::string new_display = elo_to_display_rank(new_elo, lang);
    current_user->elo_rating = new_elo;
    // The rating lives in two places in the user's data, and both must change together.
    current_user->fields["elo_rating"] = new_elo;

    // The user's side of the game on the board, unless another game runs there by now.
    if (go_board && !_game_running()) {
        GoBoard& board = *go_board;
        if (const std::optional<int> colour = user_colour(board)) {
            QLabel* label = *colour == BLACK ? board.black_rank_label : board.white_rank_label;
            if (*colour == BLACK) {
                board.black_rank = new_display;
            } else {
                board.white_rank = new_display;
            }
            if (label) {
                label->setText(QString::fromStdString(new_display));
                label->setStyleSheet(QString("color: %1; background: transparent; border: none;")
                                         .arg(css_color(T("rank_fg"))));
            }
        }
    }
    _show_title([this] { return user_title_text(); });

    if (new_rank == old_rank) return;
    const RankTable ranks = get_elo_ranges(lang);
    const auto index_of = [&](const std::string& rank) {
        for (std::size_t i = 0; i < ranks.size(); ++i) {
            if (ranks[i].name == rank) return i;
        }
        // A rank missing from the table gets the index past its end, so an unknown new rank never
        // counts as a promotion.
        return ranks.size();
    };
    // Higher ranks stand earlier in the table: going from index 5 to index 4 is a promotion, from
    // 4 to 5 is not.
    if (index_of(new_rank) >= index_of(old_rank)) return;
    // Over a game the popup would hide the board and take the first click meant for it.
    if (_hold_server_rating || _game_running()) {
        // Only one rank can wait: a further promotion before the popup is shown replaces it.
        _deferred_promotion_rank = new_rank;
        return;
    }
    _show_promotion(new_rank);
}

void App::_show_promotion(const std::string& rank) {
    _deferred_promotion_rank.reset();
    if (!current_user) return;
    _close_promotion_popup();
    _promotion_popup = new PromotionPopup(root, QString::fromStdString(rank),
                                          QString::fromStdString(current_user->handle_name));
    // With ui_context_ as the receiver, Qt drops the connection when that object is destroyed, so
    // the lambda does not run on this App after that.
    QObject::connect(_promotion_popup, &QObject::destroyed, ui_context_.get(),
                     [this] { _promotion_popup = nullptr; });
    _promotion_popup->show();
}

void App::_show_deferred_promotion() {
    // The rank stays stored until both the hold and any running game are over, so calling this too
    // early loses nothing.
    if (_deferred_promotion_rank && !_hold_server_rating && !_game_running()) {
        _show_promotion(*_deferred_promotion_rank);
    }
}

void App::_close_promotion_popup() {
    if (_promotion_popup) _promotion_popup->close();
}

void App::_api_update_elo(const std::string& handle, int new_elo, const std::string& outcome,
                          bool count_match) {
    // Without a login token no request is made, and the new rating is only shown on this side.
    if (_auth_token.empty()) return;
    // The callback captures nothing of the App, so it does not depend on the App still existing
    // when the answer arrives.
    net::api_update_elo_in_background(
        API_BASE_URL(), handle, new_elo, _auth_token, outcome, count_match, [](bool ok) {
            if (!ok) log()->debug("ELO update failed: request refused or unreachable");
        });
}

}  // namespace jorvo
