/*
 * Exercises the user database on files in temporary folders, from creating the tables in an empty
 * file to refusing a damaged one. Users and game records go in through UserDatabase and are read
 * back either through its own methods or through a separate SQLite connection that sees the stored
 * columns directly. Creation and migration happen at opening, so tests of what persists open the
 * same file a second time. The last test stands apart and covers where the administrator password
 * is looked up.
 */
#include "store/user_database.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "core/constants.h"
#include "core/ratings.h"
#include "core/sgf.h"
#include "store/admin_password.h"
#include "temp_dir.h"

namespace jorvo {
namespace {

using testing::TempDir;

std::vector<std::string> column_names(const std::filesystem::path& file, const std::string& table) {
    SQLite::Database db(file.string());
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
    query.bind(1, table);
    std::vector<std::string> names;
    while (query.executeStep()) names.push_back(query.getColumn(0).getString());
    return names;
}

// Returns the first column of the first row, for counts that UserDatabase itself does not offer.
long long scalar(const std::filesystem::path& file, const std::string& sql) {
    SQLite::Database db(file.string());
    return db.execAndGet(sql).getInt64();
}

// A users table as the first version wrote it, before password_plain, elo_rating and language.
void write_first_version_file(const std::filesystem::path& file) {
    // SQLiteCpp opens read-only by default, so creating the file needs both flags.
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(
        "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, real_name TEXT NOT NULL, "
        "handle_name TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL, salt TEXT NOT NULL, "
        "rank TEXT NOT NULL DEFAULT '30級', is_admin INTEGER NOT NULL DEFAULT 0, "
        "created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')))");
    // The ranks cover kyu, dan, the lowest default and a text that is no rank, since the migration
    // has to find a rating for each of them.
    db.exec(
        "INSERT INTO users (real_name, handle_name, password_hash, salt, rank) VALUES "
        "('A', 'kyu5', 'h', 's', '5級'), ('B', 'dan3', 'h', 's', '3段'), "
        "('C', 'beginner', 'h', 's', '30級'), ('D', 'odd', 'h', 's', 'unknown rank')");
}

// Builds a history with alternating colours, Black first. Stone i lies at column i % 19 and row i
// / 19, so up to 361 stones land on different points; 120 stones fill six rows and six points of
// the seventh. The passes carry the alternation on: after 7 stones the first pass is White's.
MoveHistory stones_and_passes(int stones, int passes) {
    MoveHistory moves;
    for (int i = 0; i < stones; ++i) {
        moves.push_back(MoveRecord::move(i % 2 == 0 ? BLACK : WHITE, i % 19, i / 19));
    }
    for (int i = 0; i < passes; ++i) {
        moves.push_back(MoveRecord::pass((stones + i) % 2 == 0 ? BLACK : WHITE));
    }
    return moves;
}

TEST(UserDatabase, EmptyFileGainsBothTablesAndOneAdministratorOnce) {
    TempDir dir;
    const auto file = dir / "igo_users.db";
    {
        // The inner scope closes this database before the columns are read and the file is opened
        // again.
        UserDatabase db(file, "first-admin-pw");
        ASSERT_TRUE(db.is_open()) << db.open_error();
    }
    // The order matters here as well as the names. In a new file password_plain stands before
    // is_admin, unlike in a migrated one.
    EXPECT_EQ(column_names(file, "users"),
              (std::vector<std::string>{"id", "real_name", "handle_name", "password_hash", "salt",
                                        "rank", "password_plain", "is_admin", "created_at",
                                        "elo_rating", "language"}));
    EXPECT_EQ(column_names(file, "game_records"),
              (std::vector<std::string>{"id", "played_at", "black_name", "black_rank", "white_name",
                                        "white_rank", "result", "komi", "move_count", "sgf_text"}));
    {
        // The file already has a user by now, so this other password must neither add a second
        // administrator nor replace the first one's password.
        UserDatabase again(file, "another-pw");
        const auto users = again.get_all_users();
        ASSERT_EQ(users.size(), 1u);
        EXPECT_EQ(users[0].handle_name, "admin");
        EXPECT_EQ(users[0].real_name, "管理者");
        // The administrator is no player: the rank is a placeholder and the rating stays 0,
        // whereas migrated players get a rating above 0.
        EXPECT_EQ(users[0].rank, "---");
        EXPECT_TRUE(users[0].is_admin);
        EXPECT_EQ(users[0].elo_rating, 0);
        EXPECT_EQ(users[0].language, "ja");
        // The configured password of the first opening holds; the second one changed nothing.
        EXPECT_TRUE(again.authenticate("admin", "first-admin-pw").has_value());
        EXPECT_FALSE(again.authenticate("admin", "another-pw").has_value());
    }
    // The password_plain column still exists, but no text is written to it, not even for the
    // administrator.
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM users WHERE password_plain <> ''"), 0);
}

TEST(UserDatabase, NoAdministratorWithoutAConfiguredPassword) {
    for (const std::optional<std::string>& password :
         {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        // A new folder in each round, so that the empty password also meets a file without users.
        TempDir dir;
        UserDatabase db(dir / "igo_users.db", password);
        ASSERT_TRUE(db.is_open());
        EXPECT_TRUE(db.get_all_users().empty());
        // The tables are usable all the same.
        EXPECT_TRUE(db.create_user("Taro", "taro", "pw", "1級"));
        // The save converts to true on success, so one line covers both the insert and its error
        // path.
        EXPECT_TRUE(db.save_game_record("taro", "1級", "jiro", "2級", "黒中押し勝ち", 6.5,
                                        stones_and_passes(3, 0)));
    }
}

TEST(UserDatabase, FirstVersionFileGainsColumnsAndRatingsFromRanks) {
    TempDir dir;
    const auto file = dir / "igo_users.db";
    // The file must exist in its old form before UserDatabase opens it, because opening is what
    // migrates it.
    write_first_version_file(file);
    {
        UserDatabase db(file, "admin-pw");
        ASSERT_TRUE(db.is_open()) << db.open_error();
        const auto users = db.get_all_users();
        ASSERT_EQ(users.size(), 4u) << "a file with users gets no administrator";
        for (const auto& user : users) {
            // The rating is derived from the stored rank. The user whose rank cannot be read goes
            // through the same function and must still come out above 0.
            EXPECT_EQ(user.elo_rating, rank_to_initial_elo(user.rank)) << user.handle_name;
            EXPECT_GT(user.elo_rating, 0) << user.handle_name;
            EXPECT_EQ(user.language, "ja");
        }
        // The list follows the ids, so index 0 is kyu5 and index 1 is dan3.
        EXPECT_GT(users[1].elo_rating, users[0].elo_rating) << "3段 rates above 5級";
        // Sets a rating that did not come from the migration, so that a second conversion on
        // reopening would be noticed.
        db.update_elo(users[0].id, 1234, "4級");
    }
    const auto columns = column_names(file, "users");
    // SQLite appends added columns at the end. The three therefore come last here, while a new
    // file has password_plain in the middle, so a column's position does not mean the same in both
    // kinds of file.
    EXPECT_EQ(std::vector<std::string>(columns.end() - 3, columns.end()),
              (std::vector<std::string>{"password_plain", "elo_rating", "language"}));
    // Opening again migrates nothing more: the changed rating stays.
    UserDatabase again(file, "admin-pw");
    EXPECT_EQ(again.get_all_users()[0].elo_rating, 1234);
    EXPECT_EQ(again.get_all_users()[0].rank, "4級");
}

TEST(UserDatabase, UsersAreCreatedAuthenticatedAndChanged) {
    TempDir dir;
    const auto file = dir / "igo_users.db";
    // Without a password no administrator is created, so the counts below cover just the users
    // this test adds.
    UserDatabase db(file, std::nullopt);
    // Gives the optional arguments explicitly: no administrator, rating 1500, English. The next
    // user relies on the defaults and must end up with the language ja.
    ASSERT_TRUE(db.create_user("Taro", "taro", "pw-1", "1級", 0, 1500, "en"));
    ASSERT_TRUE(db.create_user("Hanako", "hanako", "pw-1", "2段"));

    const auto taken = db.create_user("Other", "taro", "x", "5級");
    EXPECT_FALSE(taken.ok);
    EXPECT_EQ(taken.message, HANDLE_TAKEN_MESSAGE);
    // The constant is compared with its literal text too, so a change to the wording that users
    // see fails here.
    EXPECT_EQ(taken.message, "そのハンドルネームは既に使われています");
    // The refused insert must leave no second row behind.
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM users WHERE handle_name = 'taro'"), 1);

    // Same password, different salts and therefore different hashes.
    EXPECT_EQ(scalar(file, "SELECT COUNT(DISTINCT salt) FROM users"), 2);
    EXPECT_EQ(scalar(file, "SELECT COUNT(DISTINCT password_hash) FROM users"), 2);
    // A SHA-256 digest is 64 hex digits and a salt 32; both rows must have these lengths and an
    // empty plain-text column.
    EXPECT_EQ(scalar(file,
                     "SELECT COUNT(*) FROM users WHERE length(password_hash) = 64 AND "
                     "length(salt) = 32 AND password_plain = ''"),
              2);

    const auto taro = db.authenticate("taro", "pw-1");
    ASSERT_TRUE(taro.has_value());
    EXPECT_EQ(taro->real_name, "Taro");
    EXPECT_EQ(taro->rank, "1級");
    EXPECT_EQ(taro->elo_rating, 1500);
    EXPECT_EQ(taro->language, "en");
    EXPECT_FALSE(taro->is_admin);
    // Local date and time down to the second, with dashes; game records use another format.
    EXPECT_TRUE(
        std::regex_match(taro->created_at, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    // A wrong password and an unknown handle give the same empty answer.
    EXPECT_FALSE(db.authenticate("taro", "pw-2").has_value());
    EXPECT_FALSE(db.authenticate("nobody", "pw-1").has_value());

    // Rating and rank are stored together in one call, so they cannot be left describing different
    // strengths.
    EXPECT_TRUE(db.update_elo(taro->id, 1610, "1段"));
    EXPECT_TRUE(db.set_user_language(taro->id, "ko"));
    EXPECT_TRUE(db.set_user_language(9999, "zh")) << "an unknown id changes nothing";
    auto users = db.get_all_users();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].handle_name, "taro");
    EXPECT_EQ(users[0].elo_rating, 1610);
    EXPECT_EQ(users[0].rank, "1段");
    EXPECT_EQ(users[0].language, "ko");
    EXPECT_EQ(users[1].language, "ja");

    // Deletion goes by id. Reading the list again shows that the other user is untouched.
    EXPECT_TRUE(db.delete_user(taro->id));
    users = db.get_all_users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].handle_name, "hanako");
}

TEST(UserDatabase, InputTextIsNeverReadAsSql) {
    TempDir dir;
    const auto file = dir / "igo_users.db";
    UserDatabase db(file, std::nullopt);
    // Pasted into a query, this handle would make its condition true for every row. Bound as a
    // value it is just an odd name.
    const std::string handle = "x' OR '1'='1";
    // The quote and bracket would end an INSERT early and drop the table. It is used below as a
    // name, a rank and a result, so each of those columns has to be bound.
    const std::string dropper = "a'); DROP TABLE game_records; --";
    ASSERT_TRUE(db.create_user(dropper, handle, "pw", dropper));
    ASSERT_TRUE(db.create_user("B", "plain", "pw", "1級"));
    EXPECT_FALSE(db.authenticate("x' OR '1'='1' --", "pw").has_value());
    // The odd handle still logs in and returns its rank unchanged, so the text is stored as it was
    // given and not stripped or altered.
    EXPECT_EQ(db.authenticate(handle, "pw")->rank, dropper);

    ASSERT_TRUE(db.save_game_record(handle, dropper, "plain", "", dropper, 6.5, {}));
    ASSERT_TRUE(db.save_game_record("plain", "", "other", "", "白中押し勝ち", 6.5, {}));
    const auto records = db.get_game_records_for_user(handle);
    // Two records are saved but only the first names this handle; a condition turned true by its
    // text would return both.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].result, dropper);
    EXPECT_EQ(db.get_game_records_for_user("' OR 1=1 --").size(), 0u);
    // The table still exists and holds both rows.
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM game_records"), 2);
}

TEST(UserDatabase, RecordsStoreStonesAndNodesAsWritten) {
    // move_count is the number of stones in the stored row, without passes. nodes is the number of
    // moves read back from the SGF, where passes count as well.
    struct Case {
        const char* name;
        MoveHistory moves;
        int move_count;
        std::size_t nodes;
    };
    MoveHistory resign_in_middle = stones_and_passes(10, 0);
    // The resignation goes in after six of the ten stones. Whatever follows a resignation is
    // dropped, so both the stone count and the SGF end at 6.
    resign_in_middle.insert(resign_in_middle.begin() + 6, MoveRecord::resign(BLACK));
    MoveHistory resign_at_end = stones_and_passes(7, 1);
    // Seven stones, one pass and the resignation give 7 stones but 8 nodes: the pass gets a node
    // and the resignation does not.
    resign_at_end.push_back(MoveRecord::resign(WHITE));
    const std::vector<Case> cases = {
        {"120 stones and 2 passes", stones_and_passes(120, 2), 120, 122},
        {"resignation in the middle", resign_in_middle, 6, 6},
        {"resignation at the end", resign_at_end, 7, 8},
        {"no moves", {}, 0, 0},
    };
    TempDir dir;
    UserDatabase db(dir / "igo_users.db", std::nullopt);
    for (const auto& c : cases) {
        // The bracket in the name would end an SGF value, so it must be escaped on writing and
        // restored on reading.
        const auto saved =
            db.save_game_record("黒 ]player", "3段", "white", "", "白3目半勝ち", 6.5, c.moves);
        ASSERT_TRUE(saved) << c.name << ": " << saved.error;
        const auto sgf = db.get_game_record_sgf(*saved.id);
        ASSERT_TRUE(sgf.has_value()) << c.name;
        const SgfRecord record = _parse_sgf_text(*sgf);
        EXPECT_EQ(record.moves.size(), c.nodes) << c.name;
        EXPECT_EQ(record.metadata.at("PB"), "黒 ]player") << c.name;
        EXPECT_EQ(record.metadata.at("BR"), "3段") << c.name;
        // An empty rank leaves its property out of the SGF altogether, while the table column
        // below holds an empty string.
        EXPECT_EQ(record.metadata.count("WR"), 0u) << c.name;
        EXPECT_EQ(record.metadata.at("RE"), "白3目半勝ち") << c.name;
        // The komi is written in its short form, without padding zeros.
        EXPECT_EQ(record.metadata.at("KM"), "6.5") << c.name;
        EXPECT_EQ(record.metadata.at("SZ"), "19") << c.name;
        EXPECT_TRUE(sgf->ends_with(")\n")) << c.name;
        // The stored text must equal the shared writer's output byte for byte, so a record from
        // the database is the same as one exported elsewhere with these arguments.
        EXPECT_EQ(*sgf,
                  build_sgf(c.moves, "黒 ]player", "white", "3段", "", 19, 6.5, "白3目半勝ち"))
            << c.name;

        // A second connection reads the row while the database is still open, which also shows
        // that the save has been committed.
        SQLite::Database raw((dir / "igo_users.db").string());
        SQLite::Statement row(raw, "SELECT * FROM game_records WHERE id = ?");
        // The cases share one database, so each looks up its own row by the id the save returned.
        row.bind(1, *saved.id);
        ASSERT_TRUE(row.executeStep());
        EXPECT_EQ(row.getColumn("move_count").getInt(), c.move_count) << c.name;
        EXPECT_DOUBLE_EQ(row.getColumn("komi").getDouble(), 6.5);
        EXPECT_EQ(row.getColumn("white_rank").getString(), "");
        // Slashes and no seconds, unlike created_at of a user.
        EXPECT_TRUE(std::regex_match(row.getColumn("played_at").getString(),
                                     std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d)")));
    }
}

TEST(UserDatabase, RecordListsAreNewestFirstForEitherColour) {
    TempDir dir;
    UserDatabase db(dir / "igo_users.db", std::nullopt);
    // Of the four records, taro plays Black in two and White in one. The jiro and saburo game must
    // not appear in the list.
    const auto first = db.save_game_record("taro", "", "jiro", "", "黒中押し勝ち", 6.5, {});
    const auto other = db.save_game_record("jiro", "", "saburo", "", "白中押し勝ち", 6.5, {});
    const auto second = db.save_game_record("saburo", "", "taro", "", "白5目半勝ち", 7.5, {});
    const auto third = db.save_game_record("taro", "", "saburo", "", "黒時間切れ勝ち", 6.5, {});
    ASSERT_TRUE(first && other && second && third);
    const auto records = db.get_game_records_for_user("taro");
    ASSERT_EQ(records.size(), 3u);
    // These records are normally saved within the same minute, and played_at stores no seconds, so
    // the time alone could not put them in order.
    EXPECT_EQ(records[0].id, *third.id);
    EXPECT_EQ(records[1].id, *second.id);
    EXPECT_EQ(records[2].id, *first.id);
    EXPECT_EQ(records[1].black_name, "saburo");
    EXPECT_EQ(records[1].white_name, "taro");
    EXPECT_EQ(records[1].result, "白5目半勝ち");
    EXPECT_TRUE(db.get_game_records_for_user("nobody").empty());
    // An id without a record gives an empty value, not an empty text.
    EXPECT_FALSE(db.get_game_record_sgf(*third.id + 100).has_value());
}

TEST(UserDatabase, DamagedFileIsReportedAndLeftAlone) {
    TempDir dir;
    const auto file = dir / "igo_users.db";
    // One repeated byte cannot form the header that SQLite expects at the start of a database.
    const std::string garbage(4096, '\x5a');
    testing::write_text_file(file, garbage);
    UserDatabase db(file, "pw");
    EXPECT_FALSE(db.is_open());
    EXPECT_FALSE(db.open_error().empty());
    // After a failed opening the object stays usable: writes report failure and reads come back
    // empty, so callers need no separate check to avoid a crash.
    EXPECT_FALSE(db.create_user("a", "a", "a", "a"));
    EXPECT_FALSE(db.save_game_record("a", "", "b", "", "", 6.5, {}));
    EXPECT_TRUE(db.get_all_users().empty());
    EXPECT_FALSE(db.get_game_record_sgf(1).has_value());
    // The bytes are compared because a new database created over the damaged one would destroy
    // what might still be recovered.
    EXPECT_EQ(testing::read_text_file(file), garbage);
}

TEST(AdminPassword, ComesFromTheDataFolderSettingsElseTheInstallFolder) {
    TempDir data;
    TempDir install;
    // With no settings file in either folder there is no password, and by the rule tested above no
    // administrator.
    EXPECT_FALSE(configured_admin_password(data.path(), install.path()).has_value());

    testing::write_text_file(install / "igo_config.json", R"({"initial_admin_password": "inst"})");
    EXPECT_EQ(configured_admin_password(data.path(), install.path()), "inst");

    // This file is valid but lacks the key. The password in the install folder must not show
    // through, because the choice is made by file and not by key.
    testing::write_text_file(data / "igo_config.json", R"({"theme": "light"})");
    EXPECT_FALSE(configured_admin_password(data.path(), install.path()).has_value())
        << "the data folder's file is the installation's settings once it exists";

    testing::write_text_file(data / "igo_config.json", R"({"initial_admin_password": "data"})");
    EXPECT_EQ(configured_admin_password(data.path(), install.path()), "data");

    // Empty text, a number and broken JSON each count as no password. The install folder still
    // holds "inst", so these cases also show that a bad data file does not fall back to it.
    for (const char* unusable :
         {R"({"initial_admin_password": ""})", R"({"initial_admin_password": 1234})", "not json"}) {
        testing::write_text_file(data / "igo_config.json", unusable);
        EXPECT_FALSE(configured_admin_password(data.path(), install.path()).has_value())
            << unusable;
    }
}

}  // namespace
}  // namespace jorvo
