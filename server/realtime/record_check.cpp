/*
 * Decides whether a record sent by a player is the finished game the server knows, and fills a new
 * database record from it. The checks run in order and the first failure returns its reason; the
 * SGF is parsed only after its size and encoding have passed. Names and komi are stored from the
 * server's facts, while the result, the ranks and the SGF text are the sender's.
 */
#include "realtime/record_check.h"

#include <cmath>

#include "core/sgf.h"

namespace jorvo::server::realtime {

namespace {

constexpr std::size_t kMaxRankBytes = 64;
constexpr std::size_t kMaxResultBytes = 128;

RecordVerdict refused(std::string problem) {
    return {std::nullopt, std::move(problem)};
}

// The moves a record can hold: stones and passes up to a resignation.
MoveHistory recordable_moves(const MoveHistory& moves) {
    // Black plays, White plays, White resigns: two moves are kept for the comparison.
    MoveHistory kept;
    for (const auto& move : moves) {
        if (move.action == MoveAction::Resign) break;
        kept.push_back(move);
    }
    return kept;
}

}  // namespace

RecordVerdict check_record(const net::cloud::RecordGame& sent, const std::string& sender,
                           const FinishedGameFacts& game) {
    if (!sent.kifu) return refused("no game record in it");
    const auto& kifu = *sent.kifu;
    if (sender != game.black && sender != game.white) return refused("not a player of the game");
    const std::string sender_color = sender == game.black ? "black" : "white";
    if (sent.my_color != sender_color) return refused("the sender's colour is wrong");
    if (kifu.black_name != game.black || kifu.white_name != game.white) {
        return refused("the players' names are not the game's");
    }
    // The tolerance absorbs floating-point rounding only; komi 6.5 against 7.5 is refused.
    if (std::fabs(kifu.komi - game.komi) > 1e-9) return refused("the komi is not the game's");
    if (kifu.sgf.empty() || kifu.sgf.size() > kMaxRecordSgfBytes || !is_valid_utf8(kifu.sgf)) {
        return refused("the SGF text is empty, too large or not UTF-8");
    }
    if (kifu.result.empty() || kifu.result.size() > kMaxResultBytes ||
        !is_valid_utf8(kifu.result) || kifu.black_rank.size() > kMaxRankBytes ||
        kifu.white_rank.size() > kMaxRankBytes || !is_valid_utf8(kifu.black_rank) ||
        !is_valid_utf8(kifu.white_rank)) {
        return refused("unusable result or rank text");
    }
    bool result_differs = false;
    // Without a decided result the sender's text stands. A decided one must match to the letter
    // unless it was counted: against a counted "B+3.5" a record saying "W+1.5" passes with
    // `result_differs` set, whereas after a resignation or timeout it is refused.
    if (!game.decided_result.empty() && kifu.result != game.decided_result) {
        if (!game.result_counted) return refused("the result is not the one the server decided");
        result_differs = true;
    }
    const auto parsed = _parse_sgf_text(kifu.sgf);
    // A record without SZ passes, since the moves are compared anyway; a present one must read
    // exactly "19".
    if (auto size = parsed.metadata.find("SZ");
        size != parsed.metadata.end() && size->second != "19") {
        return refused("the board size is not 19");
    }
    if (parsed.moves != recordable_moves(game.moves)) {
        return refused("the moves are not the game's");
    }
    NewGameRecord record;
    record.black_name = game.black;
    record.white_name = game.white;
    record.black_rank = kifu.black_rank;
    record.white_rank = kifu.white_rank;
    record.result = kifu.result;
    record.komi = game.komi;
    record.sgf = kifu.sgf;
    // Whoever uses the record has to look at `result_differs`: when it is set, `record.result` is
    // the sender's count.
    return {std::move(record), {}, result_differs};
}

}  // namespace jorvo::server::realtime
