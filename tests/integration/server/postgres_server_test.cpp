// The real server and its admin command on a PostgreSQL database instead of the folder's file.

#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "net/api_accounts.h"
#include "net/api_common.h"
#include "pg_test_cluster.h"
#include "server_process.h"

namespace jorvo::test {
namespace {

TEST(PostgresServerTest, AnAccountMadeByTheAdminCommandLogsInOverHttp) {
    auto& cluster = PgTestCluster::shared();
    ASSERT_TRUE(cluster.ready()) << "PostgreSQL could not be started for the test: "
                                 << cluster.problem();
    const auto uri = cluster.create_database();
    ASSERT_FALSE(uri.empty()) << cluster.problem();

    ServerProcess server;
    ASSERT_TRUE(server.start({"--database", uri}));
    const auto made =
        server.admin({"--database", uri, "create-user", "碁打ち", "--elo", "1800"}, "pa$$word\n");
    ASSERT_EQ(made.exit_code, 0) << made.output;

    auto answer = net::api_login(server.base_url(), "碁打ち", "pa$$word");
    ASSERT_TRUE(answer.reached) << answer.error;
    ASSERT_TRUE(answer.success()) << answer.message();
    EXPECT_EQ(answer.body.at("user").at("elo").get<double>(), 1800);
    EXPECT_FALSE(net::api_login(server.base_url(), "碁打ち", "wrong").success());

    // The account and its login token are in PostgreSQL, and no file database was made.
    pqxx::connection db(uri);
    pqxx::nontransaction tx(db);
    EXPECT_EQ(tx.exec1("SELECT count(*) FROM users WHERE handle_name = '碁打ち'")[0].as<int>(), 1);
    EXPECT_EQ(tx.exec1("SELECT count(*) FROM tokens")[0].as<int>(), 1);
    EXPECT_FALSE(std::filesystem::exists(server.data_dir() / "jorvo_server.db"));

    // The configuration file can name the database instead (with a password that is never
    // shown); the command line wins over it.
    auto with_password = uri;
    with_password.replace(with_password.find("postgres@"), 9, "postgres:s3cret@");
    ASSERT_EQ(server.admin({"--database", uri, "set-config", "database", with_password}).exit_code,
              0);
    const auto shown = server.admin({"show-config"});
    EXPECT_EQ(shown.exit_code, 0) << shown.output;
    EXPECT_EQ(shown.output.find("s3cret"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("postgres:***@"), std::string::npos) << shown.output;
    const auto by_config = server.admin({"make-robot", "碁打ち"});
    EXPECT_EQ(by_config.exit_code, 0) << by_config.output;
    EXPECT_EQ(tx.exec1("SELECT is_bot FROM users WHERE handle_name = '碁打ち'")[0].as<int>(), 1);
    EXPECT_FALSE(std::filesystem::exists(server.data_dir() / "jorvo_server.db"));

    // A database that is not PostgreSQL's is refused rather than taken for a file.
    EXPECT_NE(server.admin({"--database", "mysql://x/y", "show-settings"}).exit_code, 0);
}

}  // namespace
}  // namespace jorvo::test
