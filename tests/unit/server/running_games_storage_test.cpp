// Running games in the storage on both back ends: kept whole as they go, written only by the
// process that holds them, taken over once, and ended together with their record.

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "pg_test_cluster.h"
#include "storage/pg_storage.h"
#include "storage/sqlite_storage.h"
#include "temp_dir.h"

namespace jorvo::server {
namespace {

enum class Backend { SqliteFile, PostgreSql };

const char* name_of(Backend backend) {
    return backend == Backend::SqliteFile ? "SqliteFile" : "PostgreSql";
}

void PrintTo(Backend backend, std::ostream* out) {
    *out << name_of(backend);
}

RunningGame game(std::int64_t number, const std::string& owner, const std::string& state) {
    return {number, owner, "black" + std::to_string(number), "white" + std::to_string(number),
            state,  100};
}

class RunningGamesStorageTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == Backend::PostgreSql) {
            auto& cluster = test::PgTestCluster::shared();
            ASSERT_TRUE(cluster.ready())
                << "PostgreSQL could not be started: " << cluster.problem();
            uri = cluster.create_database();
            ASSERT_FALSE(uri.empty()) << cluster.problem();
        }
        storage = open();
        ASSERT_TRUE(storage);
    }

    std::unique_ptr<Storage> open() {
        if (GetParam() == Backend::PostgreSql) return PgStorage::open(uri);
        return SqliteStorage::open(folder.path() / "server.db");
    }

    // Every running game, taken by a process nobody else is called.
    std::vector<RunningGame> all_games() {
        auto taken = storage->take_running_games("reader", std::nullopt);
        EXPECT_FALSE(taken.failed);
        return taken.value.value_or(std::vector<RunningGame>{});
    }

    TestFolder folder;
    std::string uri;
    std::unique_ptr<Storage> storage;
};

TEST_P(RunningGamesStorageTest, AGameIsKeptWholeAndOnlyItsHolderRewritesIt) {
    ASSERT_TRUE(storage->keep_running_game(game(7, "p1", R"({"moves":[]})"), "p1"));
    ASSERT_TRUE(storage->keep_running_game(game(7, "p1", R"({"moves":[1]})"), "p1"));
    // Another process does not overwrite a game it does not hold.
    EXPECT_FALSE(storage->keep_running_game(game(7, "p2", R"({"moves":[2]})"), "p2"));
    // The holder hands it over: it is then free, and kept so across a new opening.
    ASSERT_TRUE(storage->keep_running_game(game(7, "", R"({"moves":[1,3]})"), "p1"));
    storage = open();
    ASSERT_TRUE(storage);
    auto taken = storage->take_running_games("p3", std::string());
    ASSERT_FALSE(taken.failed);
    ASSERT_EQ(taken.value->size(), 1u);
    const auto& kept = taken.value->front();
    EXPECT_EQ(kept.number, 7);
    EXPECT_EQ(kept.owner, "p3");
    EXPECT_EQ(kept.black_name, "black7");
    EXPECT_EQ(kept.white_name, "white7");
    EXPECT_EQ(kept.state, R"({"moves":[1,3]})");
    EXPECT_EQ(kept.saved_at, 100);
    // Taken once: nothing is free any more.
    EXPECT_TRUE(storage->take_running_games("p4", std::string()).value->empty());
}

TEST_P(RunningGamesStorageTest, GamesAreTakenByOwnerAndForgottenByGameOrByOwner) {
    for (const auto& [number, owner] :
         std::vector<std::pair<int, std::string>>{{1, "p1"}, {2, "p1"}, {3, "p2"}, {4, ""}}) {
        ASSERT_TRUE(storage->keep_running_game(game(number, owner, "{}"), owner));
    }
    const auto of_p2 = storage->take_running_games("p5", std::string("p2"));
    ASSERT_EQ(of_p2.value->size(), 1u);
    EXPECT_EQ(of_p2.value->front().number, 3);
    ASSERT_TRUE(storage->forget_running_game(4));
    ASSERT_TRUE(storage->forget_running_games_of("p1"));
    const auto left = all_games();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().number, 3);
}

TEST_P(RunningGamesStorageTest, TheRecordOfAGameAndTheEndOfItsRunningStateGoTogether) {
    ASSERT_TRUE(storage->keep_running_game(game(9, "", "{}"), ""));
    NewGameRecord record;
    record.black_name = "black9";
    record.white_name = "white9";
    record.result = "黒中押し勝ち";
    record.sgf = "(;GM[1]SZ[19];B[dd])";
    record.recorded_at = 5;
    const auto stored = storage->add_record_ending_game(record, 9);
    ASSERT_FALSE(stored.failed);
    ASSERT_TRUE(stored.value);
    EXPECT_EQ(storage->record(*stored.value).value->result, "黒中押し勝ち");
    EXPECT_TRUE(all_games().empty());
}

TEST_P(RunningGamesStorageTest, ProcessesTakingFreeGamesAtOnceEachGetDifferentOnes) {
    constexpr int kGames = 40;
    for (int number = 1; number <= kGames; ++number) {
        ASSERT_TRUE(storage->keep_running_game(game(number, "", "{}"), ""));
    }
    auto second = open();
    ASSERT_TRUE(second);
    std::barrier start(2);
    std::vector<RunningGame> first_took, second_took;
    std::thread other([&] {
        start.arrive_and_wait();
        second_took = second->take_running_games("p2", std::string())
                          .value.value_or(std::vector<RunningGame>{});
    });
    start.arrive_and_wait();
    first_took =
        storage->take_running_games("p1", std::string()).value.value_or(std::vector<RunningGame>{});
    other.join();
    EXPECT_EQ(first_took.size() + second_took.size(), static_cast<std::size_t>(kGames));
}

INSTANTIATE_TEST_SUITE_P(Backends, RunningGamesStorageTest,
                         ::testing::Values(Backend::SqliteFile, Backend::PostgreSql),
                         [](const ::testing::TestParamInfo<Backend>& case_info) {
                             return std::string(name_of(case_info.param));
                         });

}  // namespace
}  // namespace jorvo::server
