// Running games between people, which the processes of a service share: a stopping process
// leaves its games here for another to take.

#include "storage/sql_connection.h"
#include "storage/sql_storage.h"

namespace jorvo::server {

namespace {

// Keeps running games as rows that each name an owner, and passes them from one owner to another.
// A game is written over only while the caller names its present owner, and a take changes the
// owner and reads the rows in one statement, so the owner column decides who has a game. A game
// that ends loses its row as its record is added. The columns stand in the order
// `read_running_game` reads them, 0 to 5.
const char* const kRunningGameColumns = "number, owner, black_name, white_name, state, saved_at";

RunningGame read_running_game(const SqlStatement& row) {
    RunningGame game;
    game.number = row.int64(0);
    game.owner = row.text(1);
    game.black_name = row.text(2);
    game.white_name = row.text(3);
    game.state = row.text(4);
    game.saved_at = row.int64(5);
    return game;
}

}  // namespace

// A number with no row is inserted whatever `held_by` says; an existing row changes only while
// `held_by` still owns it. If a owns game 7, a call with `held_by` a and owner b passes it to b,
// and the same call again matches nothing and gives false. The players' names stay as first
// written.
bool SqlStorage::keep_running_game(const RunningGame& game, const std::string& held_by) {
    bool written = false;
    const bool done = with_connection("keep_running_game", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        written =
            db.exec(
                "INSERT INTO running_games (number, owner, black_name, white_name, state, "
                "saved_at) VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (number) DO UPDATE SET "
                "owner = excluded.owner, state = excluded.state, saved_at = excluded.saved_at "
                "WHERE running_games.owner = $7",
                game.number, game.owner, game.black_name, game.white_name, game.state,
                game.saved_at, held_by) > 0;
        transaction.commit();
    });
    // The row count is known before the commit, so a commit that throws must still turn the answer
    // to false.
    return done && written;
}

// True means the delete was committed, even if no row had this number.
bool SqlStorage::forget_running_game(std::int64_t number) {
    return with_connection("forget_running_game", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        db.exec("DELETE FROM running_games WHERE number = $1", number);
        transaction.commit();
    });
}

bool SqlStorage::forget_running_games_of(const std::string& owner) {
    return with_connection("forget_running_games_of", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        db.exec("DELETE FROM running_games WHERE owner = $1", owner);
        transaction.commit();
    });
}

// One transaction holds both writes, so a failure cannot leave the record added with the game
// still listed, or the game gone without a record.
Lookup<std::int64_t> SqlStorage::add_record_ending_game(const NewGameRecord& record,
                                                        std::int64_t number) {
    Lookup<std::int64_t> result;
    result.failed = !with_connection("add_record_ending_game", [&](SqlConnection& db) {
        result.value.reset();
        SqlTransaction transaction(db);
        const auto id = insert_record(db, record);
        db.exec("DELETE FROM running_games WHERE number = $1", number);
        transaction.commit();
        result.value = id;
    });
    return result;
}

Lookup<std::vector<RunningGame>> SqlStorage::take_running_games(
    const std::string& new_owner, const std::optional<std::string>& from_owner) {
    Lookup<std::vector<RunningGame>> result;
    result.failed = !with_connection("take_running_games", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        // Rows another process takes at the same time are locked by it: this update waits,
        // finds them no longer held by `from_owner` and leaves them.
        const std::string returning = std::string(" RETURNING ") + kRunningGameColumns;
        // Without `from_owner` there is no WHERE and every row is taken. RETURNING gives the rows
        // as changed, so the games read here already name `new_owner`.
        auto take =
            from_owner
                ? db.query("UPDATE running_games SET owner = $1 WHERE owner = $2" + returning,
                           new_owner, *from_owner)
                : db.query("UPDATE running_games SET owner = $1" + returning, new_owner);
        std::vector<RunningGame> games;
        while (take->step()) games.push_back(read_running_game(*take));
        take->reset();
        transaction.commit();
        result.value = std::move(games);
    });
    return result;
}

}  // namespace jorvo::server
