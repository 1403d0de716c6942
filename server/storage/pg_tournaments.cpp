// Tournaments of the PostgreSQL storage.

#include <pqxx/pqxx>

#include "storage/pg_storage.h"

namespace jorvo::server {

namespace {

// Runs tournaments from registration through drawn rounds to decided matches, each method handing
// one piece of work to with_connection. Reads use a nontransaction, since a single SELECT needs no
// more; changes use a work, which is undone unless it reaches commit. Because with_connection can
// run the work a second time, results are built from scratch inside it. The tournament's row is
// the meeting point: entries hold it shared while a draw holds it exclusively. This column list
// and read_tournament go together by position, so a column added here needs its index there.
const char* const kTournamentColumns =
    "id, name_prefix, status, main_time_s, byoyomi_s, byoyomi_count, komi, current_round, "
    "total_rounds, scheduled_at, created_at";

// Reads by position in kTournamentColumns. Conversion throws on a NULL or malformed column, which
// with_connection turns into a failed lookup.
Tournament read_tournament(const pqxx::row& row) {
    Tournament tournament;
    tournament.id = row[0].as<std::int64_t>();
    tournament.terms.name_prefix = row[1].as<std::string>();
    // A status text the program does not know reads as Cancelled, so one odd row does not make a
    // whole list fail.
    tournament.status =
        tournament_status_from_text(row[2].as<std::string>()).value_or(TournamentStatus::Cancelled);
    tournament.terms.main_time_s = row[3].as<int>();
    tournament.terms.byoyomi_s = row[4].as<int>();
    tournament.terms.byoyomi_count = row[5].as<int>();
    tournament.terms.komi = row[6].as<double>();
    tournament.current_round = row[7].as<int>();
    tournament.total_rounds = row[8].as<int>();
    tournament.scheduled_at = row[9].as<std::string>();
    tournament.created_at = row[10].as<std::int64_t>();
    return tournament;
}

}  // namespace

// The new tournament starts in 'registration', the one status in which enter_tournament accepts
// players. Round numbers and schedule are left to the table's defaults until draw_round fills
// them.
Lookup<std::int64_t> PgStorage::create_tournament(const TournamentTerms& terms, std::int64_t now) {
    Lookup<std::int64_t> result;
    result.failed = !with_connection("create_tournament", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        // exec_params1 throws unless exactly one row comes back, so row[0] below is certain to
        // exist.
        const auto row = tx.exec_params1(
            "INSERT INTO tournaments (name_prefix, status, main_time_s, byoyomi_s, "
            "byoyomi_count, komi, created_at) VALUES ($1, 'registration', $2, $3, $4, $5, $6) "
            "RETURNING id",
            terms.name_prefix, terms.main_time_s, terms.byoyomi_s, terms.byoyomi_count, terms.komi,
            now);
        tx.commit();
        // Set after the commit, so an id is handed out only for a tournament that was stored.
        result.value = row[0].as<std::int64_t>();
    });
    return result;
}

Lookup<Tournament> PgStorage::tournament(std::int64_t tournament_id) {
    Lookup<Tournament> result;
    result.failed = !with_connection("tournament", [&](pqxx::connection& db) {
        pqxx::nontransaction tx(db);
        const auto rows = tx.exec_params(
            std::string("SELECT ") + kTournamentColumns + " FROM tournaments WHERE id = $1",
            tournament_id);
        // An unknown id leaves the value empty with failed false; callers can tell that apart from
        // a database error.
        if (!rows.empty()) result.value = read_tournament(rows[0]);
    });
    return result;
}

// The condition is pasted into the SQL as it stands, so it must be fixed program text and never
// hold outside input. The result is ordered by id.
Lookup<std::vector<Tournament>> PgStorage::tournaments_where(const char* what,
                                                             const char* condition) {
    Lookup<std::vector<Tournament>> result;
    result.failed = !with_connection(what, [&](pqxx::connection& db) {
        pqxx::nontransaction tx(db);
        const auto rows = tx.exec(std::string("SELECT ") + kTournamentColumns +
                                  " FROM tournaments " + condition + " ORDER BY id");
        // Collected apart and moved at the end: a row that fails to convert leaves no half-filled
        // list, while no matches gives an empty list rather than no value.
        std::vector<Tournament> found;
        for (const auto& row : rows) found.push_back(read_tournament(row));
        result.value = std::move(found);
    });
    return result;
}

Lookup<std::vector<Tournament>> PgStorage::open_tournaments() {
    return tournaments_where("open_tournaments", "WHERE status IN ('registration', 'running')");
}

Lookup<std::vector<Tournament>> PgStorage::all_tournaments() {
    return tournaments_where("all_tournaments", "");
}

// The outcome starts as Failed and is changed only once the answer is known, so the bool from
// with_connection can be ignored here.
EntryResult PgStorage::enter_tournament(std::int64_t tournament_id, std::int64_t user_id) {
    EntryResult outcome = EntryResult::Failed;
    with_connection("enter_tournament", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        // A draw changes the status under its own row lock, so no entry slips in after it.
        const auto status =
            tx.exec_params("SELECT status FROM tournaments WHERE id = $1 FOR SHARE", tournament_id);
        // An unknown tournament counts as closed too. FOR SHARE lets several players enter at once
        // but waits for a draw in progress; after that draw commits, the status read here is
        // 'running' and the entry is refused.
        if (status.empty() || status[0][0].as<std::string>() != "registration") {
            outcome = EntryResult::Closed;
            return;
        }
        // An existing entry makes the insert change 0 rows instead of throwing, which becomes
        // AlreadyEntered below. The time is the database's clock in whole seconds.
        const auto inserted =
            tx.exec_params(
                  "INSERT INTO tournament_entries (tournament_id, user_id, entered_at) "
                  "VALUES ($1, $2, extract(epoch FROM now())::bigint) ON CONFLICT DO NOTHING",
                  tournament_id, user_id)
                .affected_rows();
        tx.commit();
        outcome = inserted == 1 ? EntryResult::Entered : EntryResult::AlreadyEntered;
    });
    return outcome;
}

// Entries come in order of entry; players who entered in the same second are ordered by user id,
// so the order is the same on each call.
Lookup<std::vector<TournamentEntry>> PgStorage::tournament_entries(std::int64_t tournament_id) {
    Lookup<std::vector<TournamentEntry>> result;
    result.failed = !with_connection("tournament_entries", [&](pqxx::connection& db) {
        pqxx::nontransaction tx(db);
        const auto rows = tx.exec_params(
            "SELECT e.user_id, u.handle_name, e.eliminated_in_round FROM tournament_entries e "
            "JOIN users u ON u.id = e.user_id WHERE e.tournament_id = $1 "
            "ORDER BY e.entered_at, e.user_id",
            tournament_id);
        std::vector<TournamentEntry> entries;
        for (const auto& row : rows) {
            entries.push_back(
                {row[0].as<std::int64_t>(), row[1].as<std::string>(), row[2].as<int>()});
        }
        result.value = std::move(entries);
    });
    return result;
}

// NULLs are turned into 0 or a blank name: white_id 0 is a bye, as in the pairs given to
// draw_round, and winner_id 0 is a match not yet decided. The LEFT JOIN on white keeps byes in the
// list, where a plain join would drop them.
Lookup<std::vector<TournamentMatch>> PgStorage::tournament_matches(std::int64_t tournament_id,
                                                                   int round) {
    Lookup<std::vector<TournamentMatch>> result;
    result.failed = !with_connection("tournament_matches", [&](pqxx::connection& db) {
        pqxx::nontransaction tx(db);
        const auto rows = tx.exec_params(
            "SELECT m.id, m.round, m.black_id, COALESCE(m.white_id, 0), COALESCE(m.winner_id, 0), "
            "b.handle_name, COALESCE(w.handle_name, '') FROM tournament_matches m "
            "JOIN users b ON b.id = m.black_id LEFT JOIN users w ON w.id = m.white_id "
            "WHERE m.tournament_id = $1 AND m.round = $2 ORDER BY m.id",
            tournament_id, round);
        std::vector<TournamentMatch> matches;
        for (const auto& row : rows) {
            TournamentMatch match;
            match.id = row[0].as<std::int64_t>();
            match.round = row[1].as<int>();
            match.black_id = row[2].as<std::int64_t>();
            match.white_id = row[3].as<std::int64_t>();
            match.winner_id = row[4].as<std::int64_t>();
            match.black_name = row[5].as<std::string>();
            match.white_name = row[6].as<std::string>();
            matches.push_back(std::move(match));
        }
        result.value = std::move(matches);
    });
    return result;
}

// Stores the pairs and the tournament's progress together or not at all. Drawing the same round
// again is harmless to matches already stored, since players who have one in that round are
// skipped.
bool PgStorage::draw_round(std::int64_t tournament_id, int round, int total_rounds,
                           const RoundDraw& pairs, const std::string& scheduled_at) {
    return with_connection("draw_round", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        // Taken before the inserts so that two draws of one tournament run in turn; otherwise both
        // could find no match for a player and each add one.
        tx.exec_params("SELECT 1 FROM tournaments WHERE id = $1 FOR UPDATE", tournament_id);
        // Each insert first looks for either player in this round. With 7 against 9 already
        // stored, a repeated (7, 9) or a new (7, 12) adds nothing. For a bye, NULLIF makes white
        // NULL, which equals nothing, so one bye does not block another.
        for (const auto& [black, white] : pairs) {
            // A bye (white 0) has no opponent and is won by black at once.
            tx.exec_params(
                "INSERT INTO tournament_matches (tournament_id, round, black_id, white_id, "
                "winner_id) SELECT $1::bigint, $2::int, $3::bigint, NULLIF($4::bigint, 0), CASE "
                "WHEN "
                "$4::bigint = 0 THEN $3::bigint END WHERE NOT EXISTS (SELECT 1 FROM "
                "tournament_matches WHERE tournament_id = $1::bigint AND round = $2::int AND "
                "(black_id IN "
                "($3::bigint, NULLIF($4::bigint, 0)) OR white_id IN ($3::bigint, "
                "NULLIF($4::bigint, 0))))",
                tournament_id, round, black, white);
        }
        // The CASE expressions see the row as it was before the update. With current_round 2,
        // drawing round 3 moves to 3 and takes the new schedule; drawing round 2 again keeps both.
        // total_rounds is set only while it is still 0.
        tx.exec_params(
            "UPDATE tournaments SET status = 'running', scheduled_at = CASE WHEN $1::int > "
            "current_round THEN $2 ELSE scheduled_at END, current_round = GREATEST(current_round, "
            "$1::int), total_rounds = CASE WHEN total_rounds = 0 THEN $3 ELSE total_rounds END "
            "WHERE id = $4",
            round, scheduled_at, total_rounds, tournament_id);
        tx.commit();
    });
}

// Returns true only when this call decided the match; a repeated result, a bye, an unknown id or a
// winner who did not play gives false.
bool PgStorage::decide_match(std::int64_t match_id, std::int64_t winner_id) {
    bool decided = false;
    with_connection("decide_match", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        // The row lock makes parallel results for one match wait; the later one then finds
        // winner_id set and gets no row, so the first result stands.
        const auto rows = tx.exec_params(
            "SELECT tournament_id, round, black_id, white_id FROM tournament_matches "
            "WHERE id = $1 AND winner_id IS NULL AND white_id IS NOT NULL FOR UPDATE",
            match_id);
        if (rows.empty()) return;
        const auto tournament_id = rows[0][0].as<std::int64_t>();
        const int round = rows[0][1].as<int>();
        const auto black = rows[0][2].as<std::int64_t>();
        const auto white = rows[0][3].as<std::int64_t>();
        // Returning without a commit undoes the transaction and releases the lock.
        if (winner_id != black && winner_id != white) return;
        // With black 7 and white 9, winner 9 makes 7 the loser, whose entry is marked with this
        // match's round in the same transaction as the winner.
        const auto loser = winner_id == black ? white : black;
        tx.exec_params("UPDATE tournament_matches SET winner_id = $1 WHERE id = $2", winner_id,
                       match_id);
        tx.exec_params(
            "UPDATE tournament_entries SET eliminated_in_round = $1 "
            "WHERE tournament_id = $2 AND user_id = $3",
            round, tournament_id, loser);
        tx.commit();
        decided = true;
    });
    return decided;
}

// Writes the status whatever the current one is; the order of statuses is up to the caller. An
// unknown id changes no row and gives false.
bool PgStorage::set_tournament_status(std::int64_t tournament_id, TournamentStatus status) {
    bool changed = false;
    with_connection("set_tournament_status", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        changed = tx.exec_params("UPDATE tournaments SET status = $1 WHERE id = $2",
                                 to_text(status), tournament_id)
                      .affected_rows() == 1;
        tx.commit();
    });
    return changed;
}

bool PgStorage::set_tournament_schedule(std::int64_t tournament_id,
                                        const std::string& scheduled_at) {
    bool changed = false;
    with_connection("set_tournament_schedule", [&](pqxx::connection& db) {
        pqxx::work tx(db);
        // PostgreSQL counts rows matched, so setting the schedule it already has still counts as
        // 1. A later draw_round for a higher round replaces this value.
        changed = tx.exec_params("UPDATE tournaments SET scheduled_at = $1 WHERE id = $2",
                                 scheduled_at, tournament_id)
                      .affected_rows() == 1;
        tx.commit();
    });
    return changed;
}

}  // namespace jorvo::server
