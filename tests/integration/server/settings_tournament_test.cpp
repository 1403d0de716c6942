// Server settings and tournaments: administered by the admin command, read by the client calls.

#include <gtest/gtest.h>

#include <fstream>

#include "base/server_settings.h"
#include "net/api_tournament.h"
#include "net/http_client.h"
#include "server_process.h"

namespace jorvo::test {
namespace {

using namespace jorvo::net;

// The settings as the client reads them into its cache.
std::optional<nlohmann::json> fetch_settings(const std::string& base_url) {
    install_base_http_transport();
    // A failed fetch returns before the cache is read, so a snapshot left by an earlier fetch in
    // this process is never taken for this server's answer.
    if (!fetch_server_settings_from(base_url)) return std::nullopt;
    const auto cached = server_settings_snapshot();
    if (!cached) return std::nullopt;
    return *cached;
}

TEST(ServerSettings, ServedAsThePlainObjectTheAdministratorEdits) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    auto settings = fetch_settings(server.base_url() + "/");  // a trailing "/" is dropped
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->contains("success"));
    EXPECT_EQ(settings->at("offer_timeout_sec"), 180);

    // Changes by the administrator reach clients without a restart.
    ASSERT_EQ(server.admin({"set-setting", "theme", "dark"}).exit_code, 0);
    // The value goes in as text but has to come back as a JSON number: the check below compares
    // with 60, and the string "60" would not equal it.
    ASSERT_EQ(server.admin({"set-setting", "offer_timeout_sec", "60"}).exit_code, 0);
    // Unsetting takes the key out of the served object; no default value appears in its place.
    ASSERT_EQ(server.admin({"unset-setting", "fischer_increment"}).exit_code, 0);
    settings = fetch_settings(server.base_url());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->at("theme"), "dark");
    EXPECT_EQ(settings->at("offer_timeout_sec"), 60);
    EXPECT_FALSE(settings->contains("fischer_increment"));

    // A file broken by hand keeps the last good settings in service.
    {
        // The inner scope closes the stream, so the broken text is on disk before the next fetch.
        std::ofstream broken(server.data_dir() / "settings.json", std::ios::trunc);
        broken << "{ not json";
    }
    settings = fetch_settings(server.base_url());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->at("theme"), "dark");

    // The server's own configuration, which may hold a mail password, is never served.
    ASSERT_EQ(server.admin({"set-config", "smtp_password", "hunter2"}).exit_code, 0);
    settings = fetch_settings(server.base_url());
    // Searching the whole dump finds the password under any key and at any depth.
    EXPECT_FALSE(settings->dump().find("hunter2") != std::string::npos);
    EXPECT_EQ(server.admin({"show-config"}).output.find("hunter2"), std::string::npos);
}

TEST(ServerSettings, UnreachableServerGivesNothing) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    const auto url = server.base_url();
    ASSERT_EQ(server.stop(), 0);
    EXPECT_FALSE(fetch_settings(url));
}

// GoogleTest builds a new fixture for each test, so each has a server of its own and the first
// tournament it creates is number 1, the id the commands below use.
class TournamentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        // The slash in "p/1" makes the lookups cover a handle that cannot stand unescaped as one
        // segment of a URL path.
        for (const char* handle : {"p/1", "p2", "p3", "outsider"}) {
            ASSERT_TRUE(create_user(server, handle, "secret1"));
        }
    }

    // For commands that must succeed: a non-zero exit code fails the test and prints the command's
    // output, but the test goes on, as ASSERT cannot be used in a function that returns a value.
    CommandResult admin(std::vector<std::string> args) {
        args.insert(args.begin(), "tournament");
        auto result = server.admin(args);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        return result;
    }

    nlohmann::json participant(const std::string& handle) {
        auto answer = api_tournament_participant(server.base_url(), handle);
        EXPECT_TRUE(answer.reached) << answer.error;
        return answer.body;
    }

    ServerProcess server;
};

TEST_F(TournamentTest, ActiveTournamentAndParticipantsThroughTheRounds) {
    EXPECT_FALSE(first_open_tournament(api_active_tournaments(server.base_url())));

    admin({"create", "春の陣", "--main-sec", "900", "--byoyomi-sec", "20", "--komi", "7.5"});
    admin({"enter", "1", "p/1", "p2", "p3"});
    auto found = first_open_tournament(api_active_tournaments(server.base_url()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->at("name_prefix"), "春の陣");
    EXPECT_EQ(found->at("status"), "registration");
    EXPECT_EQ(found->at("match_main_min"), 900);  // seconds, as clients read it
    EXPECT_EQ(found->at("match_byoyomi_sec"), 20);
    // Not given to "create", so this is the default count of periods.
    EXPECT_EQ(found->at("match_byoyomi_count"), 5);
    EXPECT_EQ(found->at("match_komi"), 7.5);
    EXPECT_EQ(participant("p/1").at("participant"), false);  // not running yet

    // The offset matters to the check of the hour below: the same instant written in UTC would
    // read 10:30, not 19:30.
    admin({"start", "1", "--at", "2026-08-12T19:30:00+09:00"});
    // Three players: two rounds; round 1 has one game and one bye.
    int in_round_one = 0;
    // Who gets the bye is not assumed; each player's round tells. With two rounds, a player in
    // round 1 needs 2 wins and the one already in round 2 needs 1.
    for (const char* handle : {"p/1", "p2", "p3"}) {
        auto status = participant(handle);
        EXPECT_EQ(status.at("participant"), true) << handle;
        if (status.at("round") == 1) {
            ++in_round_one;
            EXPECT_EQ(status.at("wins_left"), 2);
            // Characters 12 to 16 are the hour and minute.
            EXPECT_EQ(status.at("scheduled_at").get<std::string>().substr(11, 5), "19:30");
        } else {
            EXPECT_EQ(status.at("round"), 2);  // the bye
            EXPECT_EQ(status.at("wins_left"), 1);
        }
    }
    EXPECT_EQ(in_round_one, 2);
    EXPECT_EQ(participant("outsider").at("participant"), false);
    // A handle without an account gets the same plain "false" as a user who did not enter, not an
    // error.
    EXPECT_EQ(participant("nobody at all").at("participant"), false);

    // Decide round 1: the first player in it loses.
    std::string loser;
    for (const char* handle : {"p/1", "p2", "p3"}) {
        if (loser.empty() && participant(handle).at("round") == 1) loser = handle;
    }
    // Naming the loser is enough to move the opponent on. The time for the next round is given
    // without an offset here, which is accepted too.
    admin({"lose", "1", loser, "--next-at", "2026-08-13T20:00"});
    EXPECT_EQ(participant(loser).at("participant"), false);
    int finalists = 0;
    for (const char* handle : {"p/1", "p2", "p3"}) {
        if (handle == loser) continue;
        auto status = participant(handle);
        EXPECT_EQ(status.at("wins_left"), 1) << handle;
        EXPECT_EQ(status.at("round"), 2) << handle;
        ++finalists;
    }
    EXPECT_EQ(finalists, 2);
    // Round 1 had a single game, so deciding it moves the whole tournament to round 2 while it
    // stays open.
    found = first_open_tournament(api_active_tournaments(server.base_url()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->at("status"), "running");
    EXPECT_EQ(found->at("round"), 2);
}

TEST_F(TournamentTest, AdminRefusesWhatCannotBeDone) {
    // Returns the bare exit code, because the fixture's admin() would count each expected refusal
    // as a failure.
    auto tournament = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "tournament");
        return server.admin(args).exit_code;
    };
    EXPECT_NE(tournament({"enter", "7", "p2"}), 0);  // no such tournament
    // The refused entry above created nothing, so "cup" becomes number 1.
    EXPECT_EQ(tournament({"create", "cup"}), 0);
    EXPECT_NE(tournament({"enter", "1", "ghost"}), 0);
    EXPECT_EQ(tournament({"enter", "1", "p2"}), 0);
    EXPECT_NE(tournament({"start", "1"}), 0);  // one player
    EXPECT_EQ(tournament({"enter", "1", "p3"}), 0);
    // A refused start must leave the tournament in registration, or the plain start after it would
    // fail.
    EXPECT_NE(tournament({"start", "1", "--at", "tomorrow"}), 0);
    EXPECT_EQ(tournament({"start", "1"}), 0);
    EXPECT_NE(tournament({"enter", "1", "outsider"}), 0);  // entries are closed
    EXPECT_NE(tournament({"win", "1", "outsider"}), 0);
    // Two players make one round, so this single win decides the tournament.
    EXPECT_EQ(tournament({"win", "1", "p2"}), 0);
    // The final is decided: nothing is open any more.
    EXPECT_FALSE(first_open_tournament(api_active_tournaments(server.base_url())));
    // A finished tournament is no longer offered to clients but stays in the administrator's list.
    EXPECT_NE(server.admin({"tournament", "list"}).output.find("finished"), std::string::npos);
}

}  // namespace
}  // namespace jorvo::test
