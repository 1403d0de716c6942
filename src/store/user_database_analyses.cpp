// The kept whole-game analyses of UserDatabase: one row per game, found again by the game's key.
#include <SQLiteCpp/SQLiteCpp.h>

#include "base/log.h"
#include "store/analysed_game_key.h"
#include "store/user_database.h"
#include "store/user_db_schema.h"

namespace jorvo {

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("store");
    return logger;
}

}  // namespace

bool UserDatabase::save_game_analysis(const MoveHistory& moves, const SetupStones& setup,
                                      double komi, const GameAnalysis& analysis) {
    // Checked before the lock because it needs only the arguments. Three moves without a
    // resignation make four positions, so an analysis of three is refused. find_game_analysis
    // applies the same two tests when reading.
    if (analysis.positions.size() != analysed_positions(moves) || analysis.judged() == 0) {
        log()->warn(
            "save_game_analysis: an analysis of {} positions ({} judged) is not one of a "
            "game of {} positions",
            analysis.positions.size(), analysis.judged(), analysed_positions(moves));
        return false;
    }
    std::lock_guard lock(mutex_);
    if (!opened()) return false;
    try {
        // open() merely warns when this table cannot be created, so it is tried again here; a
        // failure now makes the save return false.
        ensure_game_analyses_table(*db_);
        // The replacement relies on game_key being the primary key: saving the same key again
        // removes the old row and writes a new one with a fresh time.
        SQLite::Statement insert(*db_,
                                 "INSERT OR REPLACE INTO game_analyses (game_key, analysis, "
                                 "analysed_at) VALUES (?, ?, datetime('now', 'localtime'))");
        insert.bind(1, analysed_game_key(moves, setup, komi));
        insert.bind(2, encode_game_analysis(analysis));
        insert.exec();
        return true;
    } catch (const std::exception& e) {
        log()->error("save_game_analysis failed: {}", e.what());
        return false;
    }
}

std::optional<GameAnalysis> UserDatabase::find_game_analysis(const MoveHistory& moves,
                                                             const SetupStones& setup,
                                                             double komi) {
    // Does not create the table: if it is missing, preparing the query throws, which is logged as
    // a warning and answered with nothing.
    std::lock_guard lock(mutex_);
    if (!opened()) return std::nullopt;
    std::string text;
    try {
        SQLite::Statement query(*db_, "SELECT analysis FROM game_analyses WHERE game_key = ?");
        // The key must be built by the same function from the same three inputs as in
        // save_game_analysis, or a kept row is not found.
        query.bind(1, analysed_game_key(moves, setup, komi));
        if (!query.executeStep()) return std::nullopt;
        // Another program may have written anything into the column: only text is an analysis.
        if (!query.getColumn(0).isText()) {
            log()->warn("find_game_analysis: the kept analysis is not text; ignored");
            return std::nullopt;
        }
        text = query.getColumn(0).getString();
    } catch (const std::exception& e) {
        log()->warn("find_game_analysis failed: {}", e.what());
        return std::nullopt;
    }
    auto analysis = decode_game_analysis(text);
    // The row may not have come from save_game_analysis, so its tests are repeated on the decoded
    // result. The pointer test comes first because the other two dereference it.
    if (!analysis || analysis->positions.size() != analysed_positions(moves) ||
        analysis->judged() == 0) {
        log()->warn("find_game_analysis: the kept analysis does not fit the game; ignored");
        return std::nullopt;
    }
    return analysis;
}

}  // namespace jorvo
