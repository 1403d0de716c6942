// A connection lasts no longer than the login behind it: a password reset ends the account's
// live connection at once, a token's expiry ends the connection it opened, and a token gone
// without a word to this process (the administrator's command, newer logins trimming it) ends
// its connection at the next check.

#include <gtest/gtest.h>

#include "net/api_accounts.h"
#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

class RevokedLoginsTest : public RealtimeTest {};

TEST_F(RevokedLoginsTest, APasswordResetEndsTheAccountsLiveConnection) {
    const auto account = user("resetter");
    auto owner = client_for(account);
    owner->connect();
    ASSERT_TRUE(owner->wait_connected());
    auto bystander = online("bystander");

    ASSERT_TRUE(net::api_forgot_password(server.base_url(), "resetter").success());
    const auto code = server.newest_code_for("player@example.com");
    ASSERT_TRUE(code);
    auto reset = net::api_reset_password(server.base_url(), "resetter", *code, "brand-new-9");
    ASSERT_TRUE(reset.success()) << reset.message();

    // The client's reconnection after the close fails on its token, so it stays out.
    EXPECT_TRUE(owner->wait_not_connected()) << "the connection of the old password lives on";
    RawWsClient raw;
    ASSERT_TRUE(raw.open(server.port(), "/ws/resetter/" + account.token));
    auto first = raw.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(net::cloud::message_type(*net::cloud::parse(*first)), "login_failed");

    // Nobody else is let go.
    EXPECT_EQ(bystander->disconnect_count(), 0);
    bystander->send(net::cloud::list_games());
    EXPECT_TRUE(bystander->take("game_list"));
}

class ShortLoginsTest : public RealtimeTest {
  protected:
    // Tokens of six seconds: long enough to connect, short enough to wait for.
    Json server_config() const override { return {{"token_lifetime_days", 6.0 / 86400}}; }
};

TEST_F(ShortLoginsTest, AConnectionEndsWhenItsTokenExpires) {
    auto client = online("brief");
    ASSERT_TRUE(client->wait_connected());
    EXPECT_TRUE(client->wait_not_connected()) << "the connection outlived its token";
}

class RecheckedLoginsTest : public RealtimeTest {
  protected:
    Json server_config() const override { return {{"login_recheck_sec", 1}}; }
};

TEST_F(RecheckedLoginsTest, ATokenGoneWithoutANoticeEndsItsConnection) {
    auto reset = online("reset_by_admin");
    auto trimmed = online("trimmed");
    auto bystander = online("bystander");
    // The administrator's command runs in a process of its own, which tells this one nothing.
    const auto done = server.admin({"reset-password", "reset_by_admin"}, "brand-new-9\n");
    ASSERT_EQ(done.exit_code, 0) << done.output;
    // Twenty newer logins leave no room for the oldest token.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(net::api_login(server.base_url(), "trimmed", kTestPassword).success());
    }
    EXPECT_TRUE(reset->wait_not_connected()) << "the connection of the old password lives on";
    EXPECT_TRUE(trimmed->wait_not_connected()) << "the connection of a trimmed token lives on";
    EXPECT_EQ(bystander->disconnect_count(), 0);
    bystander->send(net::cloud::list_games());
    EXPECT_TRUE(bystander->take("game_list"));
}

}  // namespace
}  // namespace jorvo::test
