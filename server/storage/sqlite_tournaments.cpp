// Tournaments of the SQLite storage.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "storage/sqlite_storage.h"

namespace jorvo::server {

namespace {

// The order is fixed by the column numbers in read_tournament; both must change together.
const char* const kTournamentColumns =
    "id, name_prefix, status, main_time_s, byoyomi_s, byoyomi_count, komi, current_round, "
    "total_rounds, scheduled_at, created_at";

// Expects a row selected with kTournamentColumns, already stepped to. SQLite reads a NULL as 0 or
// as empty text, so unset columns need no special case.
Tournament read_tournament(SQLite::Statement& row) {
    Tournament tournament;
    tournament.id = row.getColumn(0).getInt64();
    tournament.terms.name_prefix = row.getColumn(1).getString();
    // A status text that is not recognised reads as Cancelled, so a tournament in an unknown state
    // is not shown as open or running.
    tournament.status = tournament_status_from_text(row.getColumn(2).getString())
                            .value_or(TournamentStatus::Cancelled);
    tournament.terms.main_time_s = row.getColumn(3).getInt();
    tournament.terms.byoyomi_s = row.getColumn(4).getInt();
    tournament.terms.byoyomi_count = row.getColumn(5).getInt();
    tournament.terms.komi = row.getColumn(6).getDouble();
    tournament.current_round = row.getColumn(7).getInt();
    tournament.total_rounds = row.getColumn(8).getInt();
    tournament.scheduled_at = row.getColumn(9).getString();
    tournament.created_at = row.getColumn(10).getInt64();
    return tournament;
}

}  // namespace

// A tournament starts in 'registration', the one status in which enter_tournament accepts players.
// The columns not named in the INSERT, such as current_round and total_rounds, get the table's
// defaults.
Lookup<std::int64_t> SqliteStorage::create_tournament(const TournamentTerms& terms,
                                                      std::int64_t now) {
    Lookup<std::int64_t> result;
    result.failed = !with_connection("create_tournament", [&](SQLite::Database& db) {
        SQLite::Statement insert(
            db,
            "INSERT INTO tournaments (name_prefix, status, main_time_s, byoyomi_s, "
            "byoyomi_count, komi, created_at) VALUES (?, 'registration', ?, ?, ?, ?, ?)");
        insert.bind(1, terms.name_prefix);
        insert.bind(2, terms.main_time_s);
        insert.bind(3, terms.byoyomi_s);
        insert.bind(4, terms.byoyomi_count);
        insert.bind(5, terms.komi);
        insert.bind(6, now);
        insert.exec();
        // Read on the same connection as the insert, which no other thread uses during this work.
        result.value = db.getLastInsertRowid();
    });
    return result;
}

Lookup<Tournament> SqliteStorage::tournament(std::int64_t tournament_id) {
    Lookup<Tournament> result;
    result.failed = !with_connection("tournament", [&](SQLite::Database& db) {
        SQLite::Statement query(
            db, std::string("SELECT ") + kTournamentColumns + " FROM tournaments WHERE id = ?");
        query.bind(1, tournament_id);
        // An unknown id leaves the value empty with `failed` false, so callers can tell it from a
        // database error.
        if (query.executeStep()) result.value = read_tournament(query);
    });
    return result;
}

// `condition` goes into the SQL text as it stands, so it must be fixed text from the code, as in
// the two callers below, and never carry outside values. It is either a whole WHERE clause or
// empty. `what` names the operation in the log.
Lookup<std::vector<Tournament>> SqliteStorage::tournaments_where(const char* what,
                                                                 const char* condition) {
    Lookup<std::vector<Tournament>> result;
    result.failed = !with_connection(what, [&](SQLite::Database& db) {
        SQLite::Statement query(db, std::string("SELECT ") + kTournamentColumns +
                                        " FROM tournaments " + condition + " ORDER BY id");
        std::vector<Tournament> found;
        while (query.executeStep()) found.push_back(read_tournament(query));
        // The list is set only after every row was read; no match gives an empty list.
        result.value = std::move(found);
    });
    return result;
}

Lookup<std::vector<Tournament>> SqliteStorage::open_tournaments() {
    // These words must match the stored status texts, which create_tournament, draw_round and
    // set_tournament_status write.
    return tournaments_where("open_tournaments", "WHERE status IN ('registration', 'running')");
}

Lookup<std::vector<Tournament>> SqliteStorage::all_tournaments() {
    return tournaments_where("all_tournaments", "");
}

EntryResult SqliteStorage::enter_tournament(std::int64_t tournament_id, std::int64_t user_id) {
    EntryResult outcome = EntryResult::Failed;
    with_connection("enter_tournament", [&](SQLite::Database& db) {
        // Taking the write lock before reading the status keeps another process from starting or
        // closing the tournament between the check and the insert.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement status(db, "SELECT status FROM tournaments WHERE id = ?");
        status.bind(1, tournament_id);
        // An id that does not exist answers Closed too. Returning without a commit ends the
        // transaction with nothing written.
        if (!status.executeStep() || status.getColumn(0).getString() != "registration") {
            outcome = EntryResult::Closed;
            return;
        }
        status.reset();
        // A second entry of the same player meets the unique key and is skipped without an error,
        // so exec gives 0 and the result is AlreadyEntered. The first entered_at stays, and with
        // it the player's place in the list of entries.
        SQLite::Statement insert(db,
                                 "INSERT INTO tournament_entries (tournament_id, user_id, "
                                 "entered_at) VALUES (?, ?, strftime('%s', 'now')) "
                                 "ON CONFLICT DO NOTHING");
        insert.bind(1, tournament_id);
        insert.bind(2, user_id);
        outcome = insert.exec() == 1 ? EntryResult::Entered : EntryResult::AlreadyEntered;
        transaction.commit();
    });
    return outcome;
}

Lookup<std::vector<TournamentEntry>> SqliteStorage::tournament_entries(std::int64_t tournament_id) {
    Lookup<std::vector<TournamentEntry>> result;
    result.failed = !with_connection("tournament_entries", [&](SQLite::Database& db) {
        // Entry times are whole seconds, so user_id settles ties and the order is the same on
        // every call. The inner join leaves out entries whose user no longer exists. A player with
        // no eliminating round stored reads as 0.
        SQLite::Statement query(
            db,
            "SELECT e.user_id, u.handle_name, e.eliminated_in_round FROM tournament_entries e "
            "JOIN users u ON u.id = e.user_id WHERE e.tournament_id = ? ORDER BY e.entered_at, "
            "e.user_id");
        query.bind(1, tournament_id);
        std::vector<TournamentEntry> entries;
        while (query.executeStep()) {
            entries.push_back({query.getColumn(0).getInt64(), query.getColumn(1).getString(),
                               query.getColumn(2).getInt()});
        }
        result.value = std::move(entries);
    });
    return result;
}

Lookup<std::vector<TournamentMatch>> SqliteStorage::tournament_matches(std::int64_t tournament_id,
                                                                       int round) {
    Lookup<std::vector<TournamentMatch>> result;
    result.failed = !with_connection("tournament_matches", [&](SQLite::Database& db) {
        // A bye has no white player, so the LEFT JOIN is needed to keep its row. For a bye of
        // player 7 the result is black_id 7, white_id 0, winner_id 7 and an empty white name. An
        // undecided match has winner_id 0.
        SQLite::Statement query(
            db,
            "SELECT m.id, m.round, m.black_id, COALESCE(m.white_id, 0), COALESCE(m.winner_id, "
            "0), b.handle_name, COALESCE(w.handle_name, '') FROM tournament_matches m "
            "JOIN users b ON b.id = m.black_id LEFT JOIN users w ON w.id = m.white_id "
            "WHERE m.tournament_id = ? AND m.round = ? ORDER BY m.id");
        query.bind(1, tournament_id);
        query.bind(2, round);
        std::vector<TournamentMatch> matches;
        while (query.executeStep()) {
            TournamentMatch match;
            match.id = query.getColumn(0).getInt64();
            match.round = query.getColumn(1).getInt();
            match.black_id = query.getColumn(2).getInt64();
            match.white_id = query.getColumn(3).getInt64();
            match.winner_id = query.getColumn(4).getInt64();
            match.black_name = query.getColumn(5).getString();
            match.white_name = query.getColumn(6).getString();
            matches.push_back(std::move(match));
        }
        result.value = std::move(matches);
    });
    return result;
}

// Stores the pairs and moves the tournament on in one transaction, so no reader sees a new current
// round without its matches. With no pairs, the tournament row is still updated.
bool SqliteStorage::draw_round(std::int64_t tournament_id, int round, int total_rounds,
                               const RoundDraw& pairs, const std::string& scheduled_at) {
    return with_connection("draw_round", [&](SQLite::Database& db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // Inserts a row only if neither player, ?3 or ?6, has a match in this round on either
        // side. With 3 against 8 stored, a repeated 8 against 3 or a new 3 against 5 adds nothing,
        // and no error is raised.
        SQLite::Statement insert(
            db,
            "INSERT INTO tournament_matches (tournament_id, round, black_id, white_id, "
            "winner_id) SELECT ?1, ?2, ?3, ?4, ?5 WHERE NOT EXISTS (SELECT 1 FROM "
            "tournament_matches WHERE tournament_id = ?1 AND round = ?2 AND (black_id IN (?3, ?6) "
            "OR white_id IN (?3, ?6)))");
        for (const auto& [black, white] : pairs) {
            insert.bind(1, tournament_id);
            insert.bind(2, round);
            insert.bind(3, black);
            // A white id of 0 marks a bye: white is stored as NULL and black as the winner.
            if (white != 0) {
                insert.bind(4, white);
                // The NULL must be bound each time, because a reset keeps old bindings: after a
                // bye, its winner would otherwise be stored for this pair as well.
                insert.bind(5);
            } else {
                // Clears the white player of the pair before, for the same reason.
                insert.bind(4);
                insert.bind(5, black);
            }
            // ?6 is the second player to look for. A bye has none, so black is checked twice.
            insert.bind(6, white != 0 ? white : black);
            insert.exec();
            // SQLite accepts new bindings only after the statement that ran has been reset.
            insert.reset();
        }
        // All right-hand sides see the row as it was before the update, so the CASE compares with
        // the old current_round. With current_round 2, drawing round 3 sets the round and its
        // start time, while drawing round 2 again leaves both alone. A total_rounds of 0 counts as
        // not set: it becomes, say, 4 on the first draw and stays 4.
        SQLite::Statement update(
            db,
            "UPDATE tournaments SET status = 'running', scheduled_at = CASE WHEN ?1 > "
            "current_round THEN ?2 ELSE scheduled_at END, current_round = MAX(current_round, ?1), "
            "total_rounds = CASE WHEN total_rounds = 0 THEN ?3 ELSE total_rounds END "
            "WHERE id = ?4");
        update.bind(1, round);
        update.bind(2, scheduled_at);
        update.bind(3, total_rounds);
        update.bind(4, tournament_id);
        update.exec();
        transaction.commit();
    });
}

// False covers several cases: an unknown match, one already decided, a bye, a winner who plays in
// neither seat, and a database error.
bool SqliteStorage::decide_match(std::int64_t match_id, std::int64_t winner_id) {
    bool decided = false;
    with_connection("decide_match", [&](SQLite::Database& db) {
        // When two results for one match arrive together, the second waits here for the lock, then
        // finds winner_id set and changes nothing, so the first result stands.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement query(db,
                                "SELECT tournament_id, round, black_id, white_id FROM "
                                "tournament_matches WHERE id = ? AND winner_id IS NULL AND "
                                "white_id IS NOT NULL");
        query.bind(1, match_id);
        if (!query.executeStep()) return;
        // The four values are copied out before the reset, since the row can no longer be read
        // after it.
        const auto tournament_id = query.getColumn(0).getInt64();
        const int round = query.getColumn(1).getInt();
        const auto black = query.getColumn(2).getInt64();
        const auto white = query.getColumn(3).getInt64();
        query.reset();
        // Nothing has been written yet, so leaving without a commit loses nothing.
        if (winner_id != black && winner_id != white) return;
        // With black 7, white 9 and winner 9, the loser is 7.
        const auto loser = winner_id == black ? white : black;
        SQLite::Statement set_winner(db,
                                     "UPDATE tournament_matches SET winner_id = ? WHERE id = ?");
        set_winner.bind(1, winner_id);
        set_winner.bind(2, match_id);
        set_winner.exec();
        // The entry is kept and only marked with the round, so tournament_entries still lists the
        // player.
        SQLite::Statement eliminate(db,
                                    "UPDATE tournament_entries SET eliminated_in_round = ? "
                                    "WHERE tournament_id = ? AND user_id = ?");
        eliminate.bind(1, round);
        eliminate.bind(2, tournament_id);
        eliminate.bind(3, loser);
        eliminate.exec();
        transaction.commit();
        // Set after the commit, so a commit that fails is reported as not decided.
        decided = true;
    });
    return decided;
}

// Writes the status without looking at the present one, so the caller must make sure that the step
// makes sense.
bool SqliteStorage::set_tournament_status(std::int64_t tournament_id, TournamentStatus status) {
    bool changed = false;
    with_connection("set_tournament_status", [&](SQLite::Database& db) {
        SQLite::Statement update(db, "UPDATE tournaments SET status = ? WHERE id = ?");
        update.bind(1, to_text(status));
        update.bind(2, tournament_id);
        // SQLite counts a matched row even if its value stays the same. Setting the same status
        // again thus gives true, and false means an unknown id or a failure.
        changed = update.exec() == 1;
    });
    return changed;
}

// Changes the start time alone. A later draw_round replaces it when it moves the tournament to a
// new round.
bool SqliteStorage::set_tournament_schedule(std::int64_t tournament_id,
                                            const std::string& scheduled_at) {
    bool changed = false;
    with_connection("set_tournament_schedule", [&](SQLite::Database& db) {
        SQLite::Statement update(db, "UPDATE tournaments SET scheduled_at = ? WHERE id = ?");
        update.bind(1, scheduled_at);
        update.bind(2, tournament_id);
        // As with the status, repeating the stored time still counts as one changed row.
        changed = update.exec() == 1;
    });
    return changed;
}

}  // namespace jorvo::server
