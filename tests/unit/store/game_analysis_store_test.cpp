// Whole-game analyses kept in the local database: found again for exactly the game they judge,
// after the file is opened again, and never for another game; what does not fit is refused on
// the way in and ignored on the way out.

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/constants.h"
#include "store/analysed_game_key.h"
#include "store/user_database.h"
#include "temp_dir.h"

namespace jorvo {
namespace {

using testing::TempDir;

// White begins, as in a handicap game, and a pass stands among the moves. Five moves make six
// positions, counting the one before the first move. The changes further down reach into this list
// by index (0, 2 and 3), so reordering it would alter what they test.
MoveHistory some_moves() {
    return {MoveRecord::move(WHITE, 15, 3), MoveRecord::move(BLACK, 3, 15),
            MoveRecord::move(WHITE, 16, 16), MoveRecord::pass(BLACK),
            MoveRecord::move(WHITE, 2, 2)};
}

const SetupStones kHandicap{{3, 3, BLACK}, {15, 15, BLACK}};

// One judgement per position, in tenths as the compact form keeps them; one left unjudged.
GameAnalysis analysis_of(std::size_t positions, double shift = 0) {
    GameAnalysis analysis;
    analysis.visits = 32;
    for (std::size_t i = 0; i < positions; ++i) {
        // With no shift, index 1 gets 41.5 and -1.5; a shift of 10 makes the first number 51.5 and
        // leaves the second, so two analyses of one game can be told apart.
        analysis.positions.push_back(PositionJudgement{40.5 + static_cast<double>(i) + shift,
                                                       -2.5 + static_cast<double>(i)});
    }
    // The access is unchecked, so positions must be at least 3; the smallest count used here is 5.
    analysis.positions[2].reset();
    return analysis;
}

TEST(GameAnalysisStore, KeepsAnAnalysisForExactlyItsGame) {
    TempDir dir;
    const auto file = dir / "igo_users.db";
    const MoveHistory moves = some_moves();
    const GameAnalysis analysis = analysis_of(moves.size() + 1);
    {
        // This database is closed at the end of the block, so what the next one finds was read
        // from the file.
        UserDatabase db(file, std::nullopt);
        ASSERT_TRUE(db.save_game_analysis(moves, kHandicap, 0.5, analysis));
    }
    UserDatabase db(file, std::nullopt);
    EXPECT_EQ(db.find_game_analysis(moves, kHandicap, 0.5), analysis);
    // The same game written another way: set-up stones in another order, a resignation after
    // the last move (it adds no position).
    const SetupStones reordered{kHandicap[1], kHandicap[0]};
    MoveHistory resigned = moves;
    // Still six positions, so the analysis fits; a pass added at the end would make seven, and
    // that case must miss below.
    resigned.push_back(MoveRecord::resign(BLACK));
    EXPECT_EQ(db.find_game_analysis(moves, reordered, 0.5), analysis);
    EXPECT_EQ(db.find_game_analysis(resigned, kHandicap, 0.5), analysis);

    struct Other {
        const char* name;
        // Alters copies of the moves, set-up stones and komi in place; a case touches one of the
        // three and leaves the others as saved.
        std::function<void(MoveHistory&, SetupStones&, double&)> change;
    };
    const Other others[] = {
        {"another komi", [](MoveHistory&, SetupStones&, double& komi) { komi = 6.5; }},
        {"no set-up stones", [](MoveHistory&, SetupStones& setup, double&) { setup.clear(); }},
        {"a set-up stone of the other colour",
         [](MoveHistory&, SetupStones& setup, double&) { setup[0].color = WHITE; }},
        {"a move elsewhere", [](MoveHistory& m, SetupStones&, double&) { m[2].x = 17; }},
        {"a move by the other side",
         [](MoveHistory& m, SetupStones&, double&) { m[0].player = BLACK; }},
        {"a pass played as a move",
         [](MoveHistory& m, SetupStones&, double&) { m[3] = MoveRecord::move(BLACK, 9, 9); }},
        {"one move less", [](MoveHistory& m, SetupStones&, double&) { m.pop_back(); }},
        {"one move more",
         [](MoveHistory& m, SetupStones&, double&) { m.push_back(MoveRecord::pass(BLACK)); }},
    };
    for (const Other& other : others) {
        MoveHistory changed_moves = moves;
        SetupStones changed_setup = kHandicap;
        double changed_komi = 0.5;
        other.change(changed_moves, changed_setup, changed_komi);
        EXPECT_FALSE(db.find_game_analysis(changed_moves, changed_setup, changed_komi))
            << other.name;
    }

    // A new analysis of the game replaces the one kept.
    const GameAnalysis better = analysis_of(moves.size() + 1, 10);
    // Had the first save been kept, the lookup would give 40.5 for the first position instead of
    // 50.5.
    ASSERT_TRUE(db.save_game_analysis(moves, kHandicap, 0.5, better));
    EXPECT_EQ(db.find_game_analysis(moves, kHandicap, 0.5), better);
}

TEST(GameAnalysisStore, RefusesAnAnalysisThatDoesNotFitItsGame) {
    TempDir dir;
    UserDatabase db(dir / "igo_users.db", std::nullopt);
    const MoveHistory moves = some_moves();
    GameAnalysis nothing_judged;
    nothing_judged.positions.assign(moves.size() + 1, std::nullopt);
    // Five moves need six positions: these have five, seven, six without a single judgement, and
    // none. The third shows that the right count alone is not enough.
    const GameAnalysis refused[] = {analysis_of(moves.size()), analysis_of(moves.size() + 2),
                                    nothing_judged, GameAnalysis{}};
    for (const GameAnalysis& analysis : refused) {
        EXPECT_FALSE(db.save_game_analysis(moves, {}, 7.5, analysis))
            << analysis.positions.size() << " positions";
        EXPECT_FALSE(db.find_game_analysis(moves, {}, 7.5));
    }
}

TEST(GameAnalysisStore, IgnoresKeptRowsThatAreDamagedOrStale) {
    TempDir dir;
    const auto file = dir / "igo_users.db";
    const MoveHistory moves = some_moves();
    UserDatabase db(file, std::nullopt);
    ASSERT_TRUE(db.is_open());
    // The rows go in under the key made for this very game; under another key the lookups would
    // come back empty whatever the row held.
    const std::string key = analysed_game_key(moves, {}, 7.5);
    struct Row {
        const char* name;
        // Fills the second parameter, the analysis. The bind overload picks the type, so text, a
        // number and bytes go through one statement.
        std::function<void(SQLite::Statement&)> bind;
    };
    // Rows that get one detail wrong are otherwise in shape, with six entries after the two
    // leading numbers for the six positions, so the named defect is what the lookup has to notice.
    // The short row has two entries instead of six.
    const Row rows[] = {
        {"not an analysis", [](SQLite::Statement& s) { s.bind(2, "garbage 1 2 3"); }},
        {"another version", [](SQLite::Statement& s) { s.bind(2, "2 32 50 50 50 50 50 50"); }},
        {"a chance beyond 100", [](SQLite::Statement& s) { s.bind(2, "1 32 50 50 150 50 50 50"); }},
        {"fewer positions than the game", [](SQLite::Statement& s) { s.bind(2, "1 32 50 51"); }},
        {"nothing judged", [](SQLite::Statement& s) { s.bind(2, "1 32 - - - - - -"); }},
        {"empty", [](SQLite::Statement& s) { s.bind(2, ""); }},
        {"a number", [](SQLite::Statement& s) { s.bind(2, 42); }},
        {"bytes", [](SQLite::Statement& s) { s.bind(2, "\x01\x02", 2); }},
    };
    for (const Row& row : rows) {
        {
            // A second connection writes to the file while db stays open, and is closed before the
            // lookup. The lookup therefore has to go by what the file holds now, not by an earlier
            // answer.
            SQLite::Database raw(file.string(), SQLite::OPEN_READWRITE);
            SQLite::Statement write(raw,
                                    "INSERT OR REPLACE INTO game_analyses (game_key, analysis) "
                                    "VALUES (?, ?)");
            write.bind(1, key);
            row.bind(write);
            write.exec();
        }
        EXPECT_FALSE(db.find_game_analysis(moves, {}, 7.5)) << row.name;
    }
    // A sound analysis of the game takes the damaged row's place.
    const GameAnalysis analysis = analysis_of(moves.size() + 1);
    ASSERT_TRUE(db.save_game_analysis(moves, {}, 7.5, analysis));
    EXPECT_EQ(db.find_game_analysis(moves, {}, 7.5), analysis);
}

TEST(GameAnalysisStore, AFileOfAnEarlierVersionKeepsItsRecordsAndGainsAnalyses) {
    TempDir dir;
    const auto file = dir / "igo_users.db";
    const MoveHistory moves = some_moves();
    std::int64_t record = 0;
    {
        UserDatabase db(file, std::nullopt);
        record = *db.save_game_record("taro", "1級", "jiro", "2級", "黒中押し勝ち", 6.5, moves).id;
    }
    // As an earlier version left it: no table of analyses.
    {
        // Runs after the database above has closed and ends before it is opened again, so the
        // missing table is met at opening.
        SQLite::Database raw(file.string(), SQLite::OPEN_READWRITE);
        raw.exec("DROP TABLE game_analyses");
    }
    UserDatabase db(file, std::nullopt);
    ASSERT_TRUE(db.is_open()) << db.open_error();
    EXPECT_EQ(db.get_game_records_for_user("taro").size(), 1u);
    EXPECT_TRUE(db.get_game_record_sgf(record).has_value());
    // The saved record is of this very game and komi, yet a record alone brings no analysis.
    EXPECT_FALSE(db.find_game_analysis(moves, {}, 6.5));
    const GameAnalysis analysis = analysis_of(moves.size() + 1);
    ASSERT_TRUE(db.save_game_analysis(moves, {}, 6.5, analysis));
    EXPECT_EQ(db.find_game_analysis(moves, {}, 6.5), analysis);
}

}  // namespace
}  // namespace jorvo
