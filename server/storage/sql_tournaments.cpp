// Tournaments.

#include "storage/sql_connection.h"
#include "storage/sql_storage.h"

namespace jorvo::server {

namespace {

// Runs knockout tournaments in the database: creation, entries, the draw of each round, results
// and status. A tournament starts in registration, the only status in which players can enter; the
// first draw sets it running, and each decided match then marks its loser with the round. Entering
// and drawing both lock the tournament's row, and deciding locks the match's row, so calls made at
// once from several processes take their turn. The column list must keep the order in which
// `read_tournament` reads it, 0 to 10.
const char* const kTournamentColumns =
    "id, name_prefix, status, main_time_s, byoyomi_s, byoyomi_count, komi, current_round, "
    "total_rounds, scheduled_at, created_at";

Tournament read_tournament(const SqlStatement& row) {
    Tournament tournament;
    tournament.id = row.int64(0);
    tournament.terms.name_prefix = row.text(1);
    // A status text that has no matching value reads as Cancelled, so one such row does not fail a
    // whole list.
    tournament.status =
        tournament_status_from_text(row.text(2)).value_or(TournamentStatus::Cancelled);
    tournament.terms.main_time_s = row.integer(3);
    tournament.terms.byoyomi_s = row.integer(4);
    tournament.terms.byoyomi_count = row.integer(5);
    tournament.terms.komi = row.real(6);
    tournament.current_round = row.integer(7);
    tournament.total_rounds = row.integer(8);
    tournament.scheduled_at = row.text(9);
    tournament.created_at = row.int64(10);
    return tournament;
}

}  // namespace

// The insert names no round or schedule columns, so they start at the table's defaults;
// `draw_round` fills them in later.
Lookup<std::int64_t> SqlStorage::create_tournament(const TournamentTerms& terms, std::int64_t now) {
    Lookup<std::int64_t> result;
    result.failed = !with_connection("create_tournament", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        const auto id =
            db.query(
                  "INSERT INTO tournaments (name_prefix, status, main_time_s, byoyomi_s, "
                  "byoyomi_count, komi, created_at) VALUES ($1, 'registration', $2, $3, $4, $5, "
                  "$6) RETURNING id",
                  terms.name_prefix, terms.main_time_s, terms.byoyomi_s, terms.byoyomi_count,
                  terms.komi, now)
                ->exec_returning_int64();
        transaction.commit();
        result.value = id;
    });
    return result;
}

Lookup<Tournament> SqlStorage::tournament(std::int64_t tournament_id) {
    Lookup<Tournament> result;
    result.failed = !with_connection("tournament", [&](SqlConnection& db) {
        result.value.reset();
        auto query = db.query(
            std::string("SELECT ") + kTournamentColumns + " FROM tournaments WHERE id = $1",
            tournament_id);
        // With no such id the value stays empty and `failed` stays false.
        if (query->step()) result.value = read_tournament(*query);
    });
    return result;
}

// The condition is joined into the SQL as it stands, so it must be a fixed text of the program,
// never user input: either a whole WHERE clause or an empty string. `what` is the name of the
// calling method, for the log.
Lookup<std::vector<Tournament>> SqlStorage::tournaments_where(const char* what,
                                                              const char* condition) {
    Lookup<std::vector<Tournament>> result;
    result.failed = !with_connection(what, [&](SqlConnection& db) {
        auto query = db.query(std::string("SELECT ") + kTournamentColumns + " FROM tournaments " +
                              condition + " ORDER BY id");
        std::vector<Tournament> found;
        while (query->step()) found.push_back(read_tournament(*query));
        result.value = std::move(found);
    });
    return result;
}

Lookup<std::vector<Tournament>> SqlStorage::open_tournaments() {
    return tournaments_where("open_tournaments", "WHERE status IN ('registration', 'running')");
}

// The empty condition leaves out the WHERE, so tournaments of every status are listed, in order of
// id.
Lookup<std::vector<Tournament>> SqlStorage::all_tournaments() {
    return tournaments_where("all_tournaments", "");
}

EntryResult SqlStorage::enter_tournament(std::int64_t tournament_id, std::int64_t user_id) {
    // This is the answer when the work throws, since the result of `with_connection` is not used;
    // the other outcomes are set inside the work.
    EntryResult outcome = EntryResult::Failed;
    with_connection("enter_tournament", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        // A draw changes the status under its own lock, so no entry slips in after it.
        auto status = db.query(std::string("SELECT status FROM tournaments WHERE id = $1") +
                                   db.row_lock(RowLock::Share),
                               tournament_id);
        // A tournament that does not exist gets the same answer as one past registration.
        // Returning here ends the transaction without a commit, which also frees the lock.
        if (!status->step() || status->text(0) != "registration") {
            outcome = EntryResult::Closed;
            return;
        }
        status->reset();
        // A second entry of the same user meets the conflict and inserts nothing, so the count
        // tells the cases apart: 1 is a new entry, 0 one that was there already.
        const int inserted =
            db.exec(std::string("INSERT INTO tournament_entries (tournament_id, user_id, "
                                "entered_at) VALUES ($1, $2, ") +
                        db.epoch_now() + ") ON CONFLICT DO NOTHING",
                    tournament_id, user_id);
        transaction.commit();
        outcome = inserted == 1 ? EntryResult::Entered : EntryResult::AlreadyEntered;
    });
    return outcome;
}

// Entries come in the order they were made, with the user id settling equal times, so the order is
// the same on each read. The join leaves out an entry whose user has no row.
Lookup<std::vector<TournamentEntry>> SqlStorage::tournament_entries(std::int64_t tournament_id) {
    Lookup<std::vector<TournamentEntry>> result;
    result.failed = !with_connection("tournament_entries", [&](SqlConnection& db) {
        auto query = db.query(
            "SELECT e.user_id, u.handle_name, e.eliminated_in_round FROM tournament_entries e "
            "JOIN users u ON u.id = e.user_id WHERE e.tournament_id = $1 "
            "ORDER BY e.entered_at, e.user_id",
            tournament_id);
        std::vector<TournamentEntry> entries;
        while (query->step()) {
            entries.push_back({query->int64(0), query->text(1), query->integer(2)});
        }
        result.value = std::move(entries);
    });
    return result;
}

// Missing values come back as plain ones: no white player is 0 with an empty name, and no winner
// yet is 0. The LEFT JOIN is what keeps byes in the list, as they have no white user to join. A
// bye of player 5 reads as black 5, white 0, winner 5.
Lookup<std::vector<TournamentMatch>> SqlStorage::tournament_matches(std::int64_t tournament_id,
                                                                    int round) {
    Lookup<std::vector<TournamentMatch>> result;
    result.failed = !with_connection("tournament_matches", [&](SqlConnection& db) {
        auto query = db.query(
            "SELECT m.id, m.round, m.black_id, COALESCE(m.white_id, 0), COALESCE(m.winner_id, 0), "
            "b.handle_name, COALESCE(w.handle_name, '') FROM tournament_matches m "
            "JOIN users b ON b.id = m.black_id LEFT JOIN users w ON w.id = m.white_id "
            "WHERE m.tournament_id = $1 AND m.round = $2 ORDER BY m.id",
            tournament_id, round);
        std::vector<TournamentMatch> matches;
        while (query->step()) {
            TournamentMatch match;
            match.id = query->int64(0);
            match.round = query->integer(1);
            match.black_id = query->int64(2);
            match.white_id = query->int64(3);
            match.winner_id = query->int64(4);
            match.black_name = query->text(5);
            match.white_name = query->text(6);
            matches.push_back(std::move(match));
        }
        result.value = std::move(matches);
    });
    return result;
}

// A round can be drawn again: players who already have a match in it are passed over and only the
// missing pairs are added. The matches and the tournament's new state are committed together, so a
// failure leaves neither.
bool SqlStorage::draw_round(std::int64_t tournament_id, int round, int total_rounds,
                            const RoundDraw& pairs, const std::string& scheduled_at) {
    return with_connection("draw_round", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        // This lock conflicts with the share lock of `enter_tournament`: an entry under way
        // finishes first, and a later one waits and then finds registration closed. Two draws of
        // one tournament also run one after the other, so the second sees the first one's matches.
        db.lock_row("SELECT 1 FROM tournaments WHERE id = $1", tournament_id, RowLock::Update);
        // The casts give PostgreSQL the parameters' types, which a SELECT list cannot tell it.
        auto insert = db.prepare(
            "INSERT INTO tournament_matches (tournament_id, round, black_id, white_id, "
            "winner_id) SELECT CAST($1 AS BIGINT), CAST($2 AS INTEGER), CAST($3 AS BIGINT), "
            "CAST($4 AS BIGINT), CAST($5 AS BIGINT) WHERE NOT EXISTS (SELECT 1 FROM "
            "tournament_matches WHERE tournament_id = $1 AND round = $2 AND "
            "(black_id IN ($3, $6) OR white_id IN ($3, $6)))");
        for (const auto& [black, white] : pairs) {
            // A bye (white 0) has no opponent and is won by black at once.
            const bool bye = white == 0;
            // The last value is the second player for the NOT EXISTS test; a bye repeats black
            // there, as its white is NULL. The pair (5, 8) binds white 8, no winner and 8, while
            // the bye (5, 0) binds no white, winner 5 and 5.
            insert->bind_all(tournament_id, round, black,
                             bye ? std::nullopt : std::optional<std::int64_t>(white),
                             bye ? std::optional<std::int64_t>(black) : std::nullopt,
                             bye ? black : white);
            insert->exec();
        }
        // The CASEs compare with the row as it was before the update, so their order does not
        // matter. From current round 1 of 3, drawing round 2 with a total of 4 moves to round 2
        // and takes the new schedule but keeps the total of 3. Drawing round 2 again then changes
        // neither the round nor the schedule.
        db.exec(
            "UPDATE tournaments SET status = 'running', scheduled_at = CASE WHEN "
            "CAST($1 AS INTEGER) > current_round THEN $2 ELSE scheduled_at END, "
            "current_round = CASE WHEN $1 > current_round THEN $1 ELSE current_round END, "
            "total_rounds = CASE WHEN total_rounds = 0 THEN $3 ELSE total_rounds END "
            "WHERE id = $4",
            round, scheduled_at, total_rounds, tournament_id);
        transaction.commit();
    });
}

bool SqlStorage::decide_match(std::int64_t match_id, std::int64_t winner_id) {
    bool decided = false;
    with_connection("decide_match", [&](SqlConnection& db) {
        decided = false;
        SqlTransaction transaction(db);
        auto query = db.query(std::string("SELECT tournament_id, round, black_id, white_id FROM "
                                          "tournament_matches WHERE id = $1 AND winner_id IS "
                                          "NULL AND white_id IS NOT NULL") +
                                  db.row_lock(RowLock::Update),
                              match_id);
        // No row means an unknown match, a bye, or one already decided, so the first result
        // stands. The row lock makes a second decision made at the same time wait and then find
        // the winner set.
        if (!query->step()) return;
        const auto tournament_id = query->int64(0);
        const int round = query->integer(1);
        const auto black = query->int64(2);
        const auto white = query->int64(3);
        query->reset();
        // Only one of the two players can win; another id changes nothing and gives false.
        if (winner_id != black && winner_id != white) return;
        const auto loser = winner_id == black ? white : black;
        db.exec("UPDATE tournament_matches SET winner_id = $1 WHERE id = $2", winner_id, match_id);
        // The loser goes out in the same transaction as the result. If black 5 loses to white 8 in
        // round 2, the entry of 5 gets `eliminated_in_round` 2.
        db.exec(
            "UPDATE tournament_entries SET eliminated_in_round = $1 "
            "WHERE tournament_id = $2 AND user_id = $3",
            round, tournament_id, loser);
        transaction.commit();
        // Set only after the commit, so a commit that throws is not told as a decision.
        decided = true;
    });
    return decided;
}

// The new status is written whatever the old one was; an id with no row updates nothing and gives
// false.
bool SqlStorage::set_tournament_status(std::int64_t tournament_id, TournamentStatus status) {
    bool changed = false;
    with_connection("set_tournament_status", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        changed = db.exec("UPDATE tournaments SET status = $1 WHERE id = $2", to_text(status),
                          tournament_id) == 1;
        transaction.commit();
    });
    return changed;
}

bool SqlStorage::set_tournament_schedule(std::int64_t tournament_id,
                                         const std::string& scheduled_at) {
    bool changed = false;
    with_connection("set_tournament_schedule", [&](SqlConnection& db) {
        SqlTransaction transaction(db);
        changed = db.exec("UPDATE tournaments SET scheduled_at = $1 WHERE id = $2", scheduled_at,
                          tournament_id) == 1;
        transaction.commit();
    });
    return changed;
}

}  // namespace jorvo::server
