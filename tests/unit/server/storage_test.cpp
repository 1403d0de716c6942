// The storage on both back ends, a SQLite file and a PostgreSQL database: migrations, tokens,
// codes, settings, ratings, tournaments, and what each does when its database fails.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <fstream>
#include <functional>
#include <pqxx/pqxx>
#include <thread>

#include "core/ratings.h"
#include "pg_test_cluster.h"
#include "storage/migrations.h"
#include "storage/pg_migrations.h"
#include "storage/pg_storage.h"
#include "storage/sqlite_connection.h"
#include "storage/sqlite_storage.h"
#include "temp_dir.h"

namespace jorvo::server {
namespace {

UserRecord user_named(const std::string& handle, double elo = 1500) {
    UserRecord user;
    user.handle_name = handle;
    user.password_hash = "$argon2id$stub";
    user.elo = elo;
    user.created_at = 1;
    return user;
}

enum class Backend { SqliteFile, PostgreSql };

const char* name_of(Backend backend) {
    return backend == Backend::SqliteFile ? "SqliteFile" : "PostgreSql";
}

void PrintTo(Backend backend, std::ostream* out) {
    *out << name_of(backend);
}

// A fresh database of the test cluster; a failure names why PostgreSQL is missing.
std::string fresh_pg_database() {
    auto& cluster = test::PgTestCluster::shared();
    if (!cluster.ready()) {
        ADD_FAILURE() << "PostgreSQL could not be started for the test: " << cluster.problem();
        return {};
    }
    auto uri = cluster.create_database();
    if (uri.empty()) ADD_FAILURE() << cluster.problem();
    return uri;
}

class StorageTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == Backend::PostgreSql) {
            uri = fresh_pg_database();
            ASSERT_FALSE(uri.empty());
        }
        storage = open();
        ASSERT_TRUE(storage);
        ASSERT_EQ(storage->create_user(user_named("alice")), CreateResult::Created);
        alice = storage->find_user("alice").value->id;
    }

    std::unique_ptr<Storage> open() {
        if (GetParam() == Backend::PostgreSql) return PgStorage::open(uri);
        return SqliteStorage::open(folder.path() / "server.db");
    }

    TestFolder folder;
    std::string uri;
    std::unique_ptr<Storage> storage;
    std::int64_t alice = 0;
};

class SqliteStorageTest : public ::testing::Test {
  protected:
    TestFolder folder;
};

TEST_F(SqliteStorageTest, SchemaIsVersionedAndANewerFileIsRefused) {
    auto storage = SqliteStorage::open(folder.path() / "server.db");
    ASSERT_TRUE(storage);
    ASSERT_EQ(storage->create_user(user_named("alice")), CreateResult::Created);
    storage.reset();
    {
        SQLite::Database db((folder.path() / "server.db").string(), SQLite::OPEN_READWRITE);
        EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), SqliteStorage::schema_version());
        EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
    }
    // Reopening keeps the data and migrates nothing twice.
    storage = SqliteStorage::open(folder.path() / "server.db");
    ASSERT_TRUE(storage);
    EXPECT_TRUE(storage->find_user("alice").value);
    storage.reset();
    {
        SQLite::Database db((folder.path() / "server.db").string(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA user_version = 999");
    }
    EXPECT_FALSE(SqliteStorage::open(folder.path() / "server.db"));

    // A file that is not a database is refused, not overwritten.
    {
        std::ofstream junk(folder.path() / "junk.db");
        junk << "this is not a database at all, just some text that is long enough";
    }
    EXPECT_FALSE(SqliteStorage::open(folder.path() / "junk.db"));
}

// The queries are written once with PostgreSQL's $N; the file reads them as ?N, and a dollar
// inside quoted text or a quoted name is the text's own.
TEST(SqliteConnectionTest, ParametersAreNumberedAsTheFileReadsThem) {
    const struct {
        const char* written;
        const char* read;
    } cases[] = {
        {"SELECT a FROM t WHERE b = $1 OR c = $1 LIMIT $12",
         "SELECT a FROM t WHERE b = ?1 OR c = ?1 LIMIT ?12"},
        {"SELECT '$1', \"$2\", $3", "SELECT '$1', \"$2\", ?3"},
        {"SELECT 'it''s $1' || $2", "SELECT 'it''s $1' || ?2"},
        {"SELECT $ || $a", "SELECT $ || $a"},
    };
    for (const auto& c : cases) EXPECT_EQ(sqlite_parameters(c.written), c.read) << c.written;
}

TEST_P(StorageTest, HandlesAreUniqueAndStoredAsGiven) {
    EXPECT_EQ(storage->create_user(user_named("alice")), CreateResult::Taken);
    EXPECT_EQ(storage->create_user(user_named("Robert'); DROP TABLE users;--")),
              CreateResult::Created);
    EXPECT_TRUE(storage->find_user("Robert'); DROP TABLE users;--").value);
    EXPECT_FALSE(storage->find_user("ALICE").value);
    EXPECT_TRUE(storage->find_user("alice").value);
}

TEST_P(StorageTest, TokensExpireAndOnlyTheNewestAreKept) {
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(storage->store_token(alice, "hash" + std::to_string(i), 100, 200, 3));
    }
    EXPECT_FALSE(storage->token_owner("hash0", 150).value);  // trimmed away
    EXPECT_FALSE(storage->token_owner("hash1", 150).value);
    auto owner = storage->token_owner("hash4", 150).value;
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->user_id, alice);
    EXPECT_EQ(owner->expires_at, 200);
    EXPECT_FALSE(storage->token_owner("hash4", 200).value);  // expired
    ASSERT_TRUE(storage->delete_tokens(alice));
    EXPECT_FALSE(storage->token_owner("hash3", 150).value);
}

TEST_P(StorageTest, CodeAttemptsAreCountedBeforeTheyAreChecked) {
    OneTimeCode code;
    code.user_id = alice;
    code.purpose = CodePurpose::EmailChange;
    code.code_hash = "h";
    code.salt = "s";
    code.payload = "new@example.org";
    code.expires_at = 1000;
    code.tries_left = 2;
    const CodeAllowance allowance;
    ASSERT_EQ(storage->store_code(code, allowance, 10), StoreCodeResult::Stored);
    EXPECT_EQ(storage->take_code_attempt(alice, CodePurpose::PasswordReset, 10).state,
              AttemptState::NoCode);
    auto first = storage->take_code_attempt(alice, CodePurpose::EmailChange, 10);
    EXPECT_EQ(first.state, AttemptState::Granted);
    EXPECT_EQ(first.code.payload, "new@example.org");
    EXPECT_EQ(first.code.tries_left, 1);
    EXPECT_EQ(storage->take_code_attempt(alice, CodePurpose::EmailChange, 10).state,
              AttemptState::Granted);
    EXPECT_EQ(storage->take_code_attempt(alice, CodePurpose::EmailChange, 10).state,
              AttemptState::Exhausted);
    // a new code replaces the used one
    ASSERT_EQ(storage->store_code(code, allowance, 10), StoreCodeResult::Stored);
    EXPECT_EQ(storage->take_code_attempt(alice, CodePurpose::EmailChange, 1000).state,
              AttemptState::Expired);
}

TEST_P(StorageTest, AGamesRatingsAreStoredTogetherAndTheLastOneIsKeptPerPlayer) {
    ASSERT_EQ(storage->create_user(user_named("bob")), CreateResult::Created);
    EXPECT_FALSE(storage->last_game_rating("alice").value);
    ASSERT_TRUE(
        storage->apply_game_ratings({{"alice", "bob", 1500, 1516, RatingOutcome::Win, 7},
                                     {"bob", "alice", 1500, 1484, RatingOutcome::Loss, 7}}));
    ASSERT_TRUE(
        storage->apply_game_ratings({{"alice", "bob", 1516, 1515, RatingOutcome::Draw, 9}}));
    auto alice_now = *storage->find_user("alice").value;
    EXPECT_EQ(alice_now.elo, 1515);
    EXPECT_EQ(alice_now.games, 2);
    EXPECT_EQ(alice_now.wins, 1);
    EXPECT_EQ(alice_now.draws, 1);
    auto bob_now = *storage->find_user("bob").value;
    EXPECT_EQ(bob_now.elo, 1484);
    EXPECT_EQ(bob_now.losses, 1);

    const auto last = storage->last_game_rating("alice").value;
    ASSERT_TRUE(last);
    EXPECT_EQ(last->old_elo, 1516);
    EXPECT_EQ(last->new_elo, 1515);
    EXPECT_EQ(last->outcome, RatingOutcome::Draw);
    EXPECT_EQ(last->opponent, "bob");
    EXPECT_EQ(last->rated_at, 9);
    EXPECT_EQ(storage->last_game_rating("bob").value->new_elo, 1484);
    // A player who is gone leaves the other's rating to be stored.
    ASSERT_TRUE(
        storage->apply_game_ratings({{"ghost", "alice", 1500, 1516, RatingOutcome::Win, 11},
                                     {"alice", "ghost", 1515, 1499, RatingOutcome::Loss, 11}}));
    EXPECT_EQ(storage->find_user("alice").value->elo, 1499);
    EXPECT_FALSE(storage->last_game_rating("ghost").value);
}

// Two games of one player rated from the same starting rating (games on two processes at
// once) both count: each moves the stored rating by its own change, never to a value computed
// before the other was stored.
TEST_P(StorageTest, RatingsAreStoredAsChangesOfTheStoredRating) {
    ASSERT_EQ(storage->create_user(user_named("bob")), CreateResult::Created);
    ASSERT_EQ(storage->create_user(user_named("carol")), CreateResult::Created);
    const auto lost =
        storage->apply_game_ratings({{"alice", "bob", 1500, 1484, RatingOutcome::Loss, 7},
                                     {"bob", "alice", 1500, 1516, RatingOutcome::Win, 7}});
    ASSERT_TRUE(lost);
    ASSERT_EQ(lost->size(), 2u);
    const auto won =
        storage->apply_game_ratings({{"alice", "carol", 1500, 1516, RatingOutcome::Win, 8},
                                     {"ghost", "alice", 1500, 1484, RatingOutcome::Loss, 8}});
    ASSERT_TRUE(won);
    ASSERT_EQ(won->size(), 1u) << "a player who is gone was stored";
    EXPECT_EQ(won->front().old_elo, 1484);
    EXPECT_EQ(won->front().new_elo, 1500);
    auto alice_now = *storage->find_user("alice").value;
    EXPECT_EQ(alice_now.elo, 1500);
    EXPECT_EQ(alice_now.games, 2);
    const auto last = storage->last_game_rating("alice").value;
    ASSERT_TRUE(last);
    EXPECT_EQ(last->old_elo, 1484);
    EXPECT_EQ(last->new_elo, 1500);

    // A change never takes a rating below the lowest one.
    ASSERT_TRUE(storage->apply_game_ratings({{"bob", "carol", 1516, 400, RatingOutcome::Loss, 9}}));
    ASSERT_TRUE(storage->apply_game_ratings({{"bob", "carol", 420, 400, RatingOutcome::Loss, 10}}));
    EXPECT_EQ(storage->find_user("bob").value->elo, ELO_MIN);
}

TEST_P(StorageTest, ANewCodeBringsNoNewGuessesWithinItsWindow) {
    const CodeAllowance allowance{100, 3, 4};  // a window of 100 s: 3 codes, 4 guesses
    OneTimeCode code;
    code.user_id = alice;
    code.purpose = CodePurpose::PasswordReset;
    code.code_hash = "h";
    code.salt = "s";
    code.expires_at = 1000;
    code.tries_left = 5;
    auto take = [&](std::int64_t now) {
        return storage->take_code_attempt(alice, CodePurpose::PasswordReset, now).state;
    };

    ASSERT_EQ(storage->store_code(code, allowance, 10), StoreCodeResult::Stored);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(take(11), AttemptState::Granted);
    // The replacement has only the window's last guess, then no further code is sent.
    ASSERT_EQ(storage->store_code(code, allowance, 20), StoreCodeResult::Stored);
    EXPECT_EQ(take(21), AttemptState::Granted);
    EXPECT_EQ(take(21), AttemptState::Exhausted);
    EXPECT_EQ(storage->store_code(code, allowance, 30), StoreCodeResult::TooMany);
    // The next window starts afresh.
    ASSERT_EQ(storage->store_code(code, allowance, 110), StoreCodeResult::Stored);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(take(111), AttemptState::Granted);
    EXPECT_EQ(take(111), AttemptState::Exhausted);

    // Codes retired unused (expired, or never delivered) still count; a used one ends the
    // window.
    code.purpose = CodePurpose::EmailChange;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(storage->store_code(code, allowance, 10), StoreCodeResult::Stored) << i;
        ASSERT_TRUE(storage->retire_code(alice, CodePurpose::EmailChange));
        EXPECT_EQ(storage->take_code_attempt(alice, CodePurpose::EmailChange, 11).state,
                  AttemptState::NoCode);
    }
    EXPECT_EQ(storage->store_code(code, allowance, 12), StoreCodeResult::TooMany);
    ASSERT_TRUE(storage->delete_code(alice, CodePurpose::EmailChange));
    EXPECT_EQ(storage->store_code(code, allowance, 13), StoreCodeResult::Stored);
}

TEST_P(StorageTest, UiSettingsWritesAreAllOrNothing) {
    UiSettingsMap first = {{"game/geometry", "\"800x600+0+0\""}, {"game/none", std::nullopt}};
    EXPECT_EQ(storage->put_ui_settings(alice, first, 3), UiWriteResult::Stored);
    UiSettingsMap second = {{"a/1", "1"}, {"a/2", "2"}};
    EXPECT_EQ(storage->put_ui_settings(alice, second, 3), UiWriteResult::TooMany);
    auto stored = *storage->ui_settings(alice).value;
    EXPECT_EQ(stored, first);
    EXPECT_EQ(storage->put_ui_settings(alice, {{"game/geometry", "\"1x1\""}}, 3),
              UiWriteResult::Stored);
    EXPECT_EQ(storage->ui_settings(alice).value->at("game/geometry"), "\"1x1\"");
}

TEST_P(StorageTest, RecordsAreFoundByEitherPlayerNewestFirst) {
    NewGameRecord record;
    record.black_name = "alice";
    record.white_name = "bob";
    record.sgf = "(;GM[1])";
    record.recorded_at = 10;
    auto older = storage->add_record(record).value;
    record.black_name = "bob";
    record.white_name = "alice";
    record.recorded_at = 20;
    record.kind = "tournament";
    auto newer = storage->add_record(record).value;
    record.white_name = "carol";
    storage->add_record(record);
    auto listed = *storage->records_of("alice", 10).value;
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, *newer);
    EXPECT_EQ(listed[1].id, *older);
    EXPECT_TRUE(listed[0].sgf.empty());  // lists carry no SGF text
    EXPECT_EQ(storage->record(*older).value->sgf, "(;GM[1])");
    EXPECT_EQ(listed[0].kind, "tournament");
    EXPECT_EQ(listed[1].kind, "normal");
    EXPECT_EQ(storage->record(*newer).value->kind, "tournament");
    EXPECT_EQ(storage->records_of("alice", 1).value->size(), 1u);
}

TEST_P(StorageTest, TournamentRoundsEliminateTheLosers) {
    ASSERT_EQ(storage->create_user(user_named("bob")), CreateResult::Created);
    ASSERT_EQ(storage->create_user(user_named("carol")), CreateResult::Created);
    const auto bob = storage->find_user("bob").value->id;
    const auto carol = storage->find_user("carol").value->id;
    auto id = *storage->create_tournament({"cup", 600, 30, 5, 6.5}, 1).value;
    EXPECT_EQ(storage->enter_tournament(id, alice), EntryResult::Entered);
    EXPECT_EQ(storage->enter_tournament(id, alice), EntryResult::AlreadyEntered);
    EXPECT_EQ(storage->enter_tournament(id, bob), EntryResult::Entered);
    EXPECT_EQ(storage->enter_tournament(id, carol), EntryResult::Entered);
    EXPECT_EQ(storage->enter_tournament(id + 1, carol), EntryResult::Closed);

    ASSERT_TRUE(storage->draw_round(id, 1, 2, {{alice, bob}, {carol, 0}}, "2026-01-01T10:00"));
    auto tournament = *storage->tournament(id).value;
    EXPECT_EQ(tournament.status, TournamentStatus::Running);
    EXPECT_EQ(tournament.total_rounds, 2);
    EXPECT_EQ(storage->enter_tournament(id, carol), EntryResult::Closed);
    auto matches = *storage->tournament_matches(id, 1).value;
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[1].winner_id, carol);                     // the bye is decided at once
    EXPECT_FALSE(storage->decide_match(matches[0].id, carol));  // not a player of it
    EXPECT_TRUE(storage->decide_match(matches[0].id, bob));
    EXPECT_FALSE(storage->decide_match(matches[0].id, alice));  // decided already
    const auto entries = *storage->tournament_entries(id).value;
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.eliminated_in_round, entry.user_id == alice ? 1 : 0) << entry.handle_name;
    }

    // The next game drawn twice (two processes at once) is stored once; its round becomes
    // current with its start, and a later draw into an earlier round changes neither.
    ASSERT_TRUE(storage->draw_round(id, 2, 2, {{bob, carol}}, "2026-01-02T10:00"));
    ASSERT_TRUE(storage->draw_round(id, 2, 2, {{bob, carol}}, "2026-01-03T10:00"));
    EXPECT_EQ(storage->tournament_matches(id, 2).value->size(), 1u);
    tournament = *storage->tournament(id).value;
    EXPECT_EQ(tournament.current_round, 2);
    EXPECT_EQ(tournament.scheduled_at, "2026-01-02T10:00");
    ASSERT_TRUE(storage->draw_round(id, 1, 2, {}, "2026-01-04T10:00"));
    tournament = *storage->tournament(id).value;
    EXPECT_EQ(tournament.current_round, 2);
    EXPECT_EQ(tournament.scheduled_at, "2026-01-02T10:00");
}

// Runs `work(thread, round)` on `threads` threads, all of them starting each round together.
void run_together(int threads, int rounds, const std::function<void(int, int)>& work) {
    std::barrier round_start(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                round_start.arrive_and_wait();
                work(t, r);
            }
        });
    }
    for (auto& thread : running) thread.join();
}

// Users made for rounds of writes at once, one user per round.
std::vector<std::int64_t> make_users(Storage& storage, int count) {
    std::vector<std::int64_t> users;
    for (int i = 0; i < count; ++i) {
        const auto handle = "user" + std::to_string(i);
        EXPECT_EQ(storage.create_user(user_named(handle)), CreateResult::Created);
        users.push_back(storage.find_user(handle).value.value_or(UserRecord{}).id);
    }
    return users;
}

TEST_P(StorageTest, ParallelGuessesNeverExceedTheCodesTries) {
    // Each round, every thread guesses at once at the round's user's code, which has 2 tries.
    constexpr int kRounds = 10;
    const auto users = make_users(*storage, kRounds);
    for (const auto user : users) {
        OneTimeCode code;
        code.user_id = user;
        code.code_hash = "h";
        code.salt = "s";
        code.expires_at = 1000;
        code.tries_left = 2;
        ASSERT_EQ(storage->store_code(code, {}, 10), StoreCodeResult::Stored);
    }
    std::vector<std::atomic<int>> granted(kRounds);
    std::atomic<int> failed = 0;
    run_together(8, kRounds, [&](int, int round) {
        const auto state =
            storage->take_code_attempt(users[round], CodePurpose::PasswordReset, 11).state;
        if (state == AttemptState::Granted) ++granted[round];
        if (state == AttemptState::Failed) ++failed;
    });
    for (int round = 0; round < kRounds; ++round) EXPECT_EQ(granted[round], 2) << round;
    EXPECT_EQ(failed, 0);
}

TEST_P(StorageTest, WritesOfOneUserAtOnceKeepTheKeyLimitAndTheNewestTokens) {
    // Each round, every thread writes its own key and token for the round's user at once.
    constexpr int kThreads = 8;
    constexpr int kRounds = 10;
    const auto users = make_users(*storage, kRounds);
    std::vector<std::atomic<int>> stored(kRounds);
    run_together(kThreads, kRounds, [&](int thread, int round) {
        const auto name = std::to_string(thread);
        if (storage->put_ui_settings(users[round], {{"k/" + name, "1"}}, 2) ==
            UiWriteResult::Stored) {
            ++stored[round];
        }
        storage->store_token(users[round], "t" + name + "/" + std::to_string(round), 100, 200, 2);
    });
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_EQ(stored[round], 2) << round;
        EXPECT_EQ(storage->ui_settings(users[round]).value->size(), 2u) << round;
        int tokens = 0;
        for (int thread = 0; thread < kThreads; ++thread) {
            const auto hash = "t" + std::to_string(thread) + "/" + std::to_string(round);
            if (storage->token_owner(hash, 150).value) ++tokens;
        }
        EXPECT_EQ(tokens, 2) << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageTest,
                         ::testing::Values(Backend::SqliteFile, Backend::PostgreSql),
                         [](const auto& info) { return std::string(name_of(info.param)); });

TEST(PgStorageTest, SchemaIsVersionedLikeTheFileAndANewerOneIsRefused) {
    // The two back ends move through the same schema versions.
    ASSERT_EQ(pg_schema_migrations().size(), schema_migrations().size());
    for (std::size_t i = 0; i < schema_migrations().size(); ++i) {
        EXPECT_EQ(pg_schema_migrations()[i].version, schema_migrations()[i].version);
    }
    const auto uri = fresh_pg_database();
    ASSERT_FALSE(uri.empty());
    auto version = [&] {
        pqxx::connection db(uri);
        pqxx::nontransaction tx(db);
        return tx.exec1("SELECT version FROM jorvo_schema")[0].as<int>();
    };
    {
        auto storage = PgStorage::open(uri);
        ASSERT_TRUE(storage);
        ASSERT_EQ(storage->create_user(user_named("alice")), CreateResult::Created);
    }
    EXPECT_EQ(version(), PgStorage::schema_version());
    // Reopening keeps the data and migrates nothing twice.
    {
        auto storage = PgStorage::open(uri);
        ASSERT_TRUE(storage);
        EXPECT_TRUE(storage->find_user("alice").value);
    }
    EXPECT_EQ(version(), PgStorage::schema_version());
    {
        pqxx::connection db(uri);
        pqxx::nontransaction tx(db);
        tx.exec("UPDATE jorvo_schema SET version = 999");
    }
    EXPECT_FALSE(PgStorage::open(uri));
}

TEST(PgStorageTest, ServersStartingTogetherMigrateOnce) {
    const auto uri = fresh_pg_database();
    ASSERT_FALSE(uri.empty());
    std::atomic<int> opened = 0;
    std::vector<std::thread> starts;
    for (int i = 0; i < 4; ++i) {
        starts.emplace_back([&] {
            if (PgStorage::open(uri)) ++opened;
        });
    }
    for (auto& start : starts) start.join();
    EXPECT_EQ(opened, 4);
}

TEST(PgStorageTest, ALostDatabaseIsReportedNotThrown) {
    // Nothing listens on port 1.
    EXPECT_FALSE(PgStorage::open("postgresql://postgres@127.0.0.1:1/none?connect_timeout=5"));

    const auto uri = fresh_pg_database();
    ASSERT_FALSE(uri.empty());
    auto storage = PgStorage::open(uri, 2);
    ASSERT_TRUE(storage);
    ASSERT_EQ(storage->create_user(user_named("alice")), CreateResult::Created);
    {
        // The database goes away under the storage's open connections.
        auto& cluster = test::PgTestCluster::shared();
        pqxx::connection admin("postgresql://postgres@127.0.0.1:" + std::to_string(cluster.port()) +
                               "/postgres");
        pqxx::nontransaction tx(admin);
        tx.exec("DROP DATABASE " + tx.quote_name(uri.substr(uri.rfind('/') + 1)) + " WITH (FORCE)");
    }
    EXPECT_TRUE(storage->find_user("alice").failed);
    EXPECT_EQ(storage->create_user(user_named("bob")), CreateResult::Failed);
    EXPECT_FALSE(storage->store_token(1, "t", 1, 2, 3));
    EXPECT_EQ(storage->take_code_attempt(1, CodePurpose::PasswordReset, 1).state,
              AttemptState::Failed);
    EXPECT_EQ(storage->put_ui_settings(1, {{"a", "1"}}, 3), UiWriteResult::Failed);
    EXPECT_TRUE(storage->records_of("alice", 5).failed);
}

TEST(PgStorageTest, ConnectionsTheDatabaseClosedAreReplacedWithoutAFailure) {
    const auto uri = fresh_pg_database();
    ASSERT_FALSE(uri.empty());
    auto storage = PgStorage::open(uri, 4);
    ASSERT_TRUE(storage);
    ASSERT_EQ(storage->create_user(user_named("alice")), CreateResult::Created);
    // Several pooled connections, never more than the bound, then the database ends them all
    // (as a restart would).
    run_together(8, 3, [&](int, int) { EXPECT_FALSE(storage->find_user("alice").failed); });
    {
        auto& cluster = test::PgTestCluster::shared();
        pqxx::connection admin("postgresql://postgres@127.0.0.1:" + std::to_string(cluster.port()) +
                               "/postgres");
        pqxx::nontransaction tx(admin);
        const auto ended = tx.exec_params1(
            "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = $1",
            uri.substr(uri.rfind('/') + 1));
        EXPECT_GE(ended[0].as<int>(), 1);
        EXPECT_LE(ended[0].as<int>(), 4);
    }
    for (int i = 0; i < 3; ++i) {
        const auto found = storage->find_user("alice");
        EXPECT_FALSE(found.failed) << i;
        EXPECT_TRUE(found.value) << i;
    }
    EXPECT_EQ(storage->create_user(user_named("bob")), CreateResult::Created);
}

TEST(PgStorageTest, PasswordsStayOutOfWhatIsShown) {
    const struct {
        const char* uri;
        const char* shown;
    } cases[] = {
        {"postgresql://jorvo:s3cret@db.example:5432/jorvo",
         "postgresql://jorvo:***@db.example:5432/jorvo"},
        {"postgresql://jorvo@db.example/jorvo?sslmode=require&password=s3cret",
         "postgresql://jorvo@db.example/jorvo?sslmode=require&password=***"},
        {"postgresql://db.example/jorvo", "postgresql://db.example/jorvo"},
        // Passwords that were not percent-encoded, with the characters that end a part.
        {"postgresql://jorvo:pa/ss?w@rd@db.example:5432/jorvo",
         "postgresql://jorvo:***@db.example:5432/jorvo"},
        {"redis://:s3c@ret/0@cache:6379/0", "redis://:***@cache:6379/0"},
        {"rediss://jorvo:s3cret@cache:6380", "rediss://jorvo:***@cache:6380"},
        {"postgresql://db.example/jorvo?password=a&b&sslmode=require",
         "postgresql://db.example/jorvo?password=***&b&sslmode=require"},
        {"host=db password=s3cret dbname=jorvo", "host=db password=*** dbname=jorvo"},
    };
    for (const auto& c : cases) EXPECT_EQ(redacted_database_uri(c.uri), c.shown) << c.uri;
}

}  // namespace
}  // namespace jorvo::server
