// Account rules over a real SQLite file, with the clock under the test's control.

#include "accounts/account_service.h"

#include <gtest/gtest.h>

#include <regex>

#include "storage/sqlite_storage.h"
#include "temp_dir.h"

namespace jorvo::server {
namespace {

// Keeps the mail instead of delivering it.
class MailCatcher final : public Mailer {
  public:
    // The message is recorded before the result is returned, so a test can read the code even from
    // mail reported as undeliverable.
    bool send(const MailMessage& message) override {
        sent.push_back(message);
        return deliver;
    }
    // Takes the first run of six digits in the newest mail, or an empty string if there is none.
    // At least one mail must have been sent, because back() on an empty vector is undefined.
    std::string last_code() const {
        std::smatch match;
        const auto& body = sent.back().body;
        return std::regex_search(body, match, std::regex(R"(\d{6})")) ? match.str() : "";
    }
    std::vector<MailMessage> sent;
    bool deliver = true;
};

// Every test starts with alice registered in a new database. The members are destroyed in reverse
// order, so the service goes before the storage, mail and throttle it was given, and the storage
// goes before the folder that holds its file.
class AccountServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        storage = SqliteStorage::open(folder.path() / "server.db");
        ASSERT_TRUE(storage);
        // The clock callback reads the fixture's field at each call, so adding to now moves the
        // service's time at once.
        service = std::make_unique<AccountService>(AccountService::Dependencies{
            *storage, mail, throttle, [] { return ServerConfig{}; }, [this] { return now; }});
        Registration form;
        form.real_name = "Alice";
        form.handle_name = "alice";
        form.password = "secret1";
        form.elo = 1500;
        form.email = "alice@example.com";
        form.language = "en";
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the account.
        ASSERT_EQ(service->register_account(form).kind, Outcome::Kind::Done);
    }

    TestFolder folder;
    std::unique_ptr<SqliteStorage> storage;
    MailCatcher mail;
    LoginThrottle throttle{ThrottlePolicy{}, ThrottlePolicy{}};
    // Counted in seconds, the unit of the lifetimes the tests add to it.
    std::int64_t now = 1'800'000'000;
    std::unique_ptr<AccountService> service;
};

TEST_F(AccountServiceTest, TokensLastTheirLifetimeAndNoLonger) {
    auto login = service->login("alice", "secret1", "10.0.0.1");
    ASSERT_EQ(login.kind, Outcome::Kind::Done);
    const auto token = login.fields.at("token").get<std::string>();
    EXPECT_TRUE(service->authenticate("alice", token).user);
    // A token is tied to its handle; the right token under another name is refused.
    EXPECT_FALSE(service->authenticate("bob", token).user);
    EXPECT_FALSE(service->authenticate("alice", token + "0").user);
    EXPECT_FALSE(service->authenticate("alice", "").user);
    // Exactly one lifetime after the login the token is already refused, so the end of the period
    // is exclusive.
    now += ServerConfig{}.token_lifetime_s;
    EXPECT_FALSE(service->authenticate("alice", token).user);
}

TEST_F(AccountServiceTest, ACodeExpiresAfterTenMinutes) {
    ASSERT_EQ(service->request_password_reset("alice").kind, Outcome::Kind::Done);
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0].to, "alice@example.com");
    EXPECT_EQ(mail.sent[0].subject, "Jorvo GO: your one-time password");
    const auto code = mail.last_code();
    // The limit is exclusive here too: at exactly kCodeLifetimeS the code has expired, and one
    // second less, tried further down, still works.
    now += kCodeLifetimeS;
    auto late = service->reset_password("alice", code, "newpass");
    EXPECT_EQ(late.kind, Outcome::Kind::Refused);
    EXPECT_EQ(late.message, "The code has expired. Please request a new one.");

    // A fresh code within its time works, and the old tokens go with the old password.
    const auto token =
        service->login("alice", "secret1", "a").fields.at("token").get<std::string>();
    // The new request comes after the login, so the token is valid when the password changes.
    ASSERT_EQ(service->request_password_reset("alice").kind, Outcome::Kind::Done);
    now += kCodeLifetimeS - 1;
    EXPECT_EQ(service->reset_password("alice", mail.last_code(), "newpass").kind,
              Outcome::Kind::Done);
    EXPECT_FALSE(service->authenticate("alice", token).user);
    EXPECT_EQ(service->login("alice", "newpass", "a").kind, Outcome::Kind::Done);
}

// The new password has to be checked before a try is counted against the code. Ten refusals with a
// password that is too short leave the same code usable at the end.
TEST_F(AccountServiceTest, AnInvalidNewPasswordDoesNotSpendATry) {
    ASSERT_EQ(service->request_password_reset("alice").kind, Outcome::Kind::Done);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(service->reset_password("alice", mail.last_code(), "no").kind,
                  Outcome::Kind::Refused);
    }
    // Eleven characters are long enough, so the blank alone causes the refusal.
    EXPECT_EQ(service->reset_password("alice", mail.last_code(), "long enough").kind,
              Outcome::Kind::Refused);  // a blank is not printable ASCII
    EXPECT_EQ(service->reset_password("alice", mail.last_code(), "longenough").kind,
              Outcome::Kind::Done);
}

TEST_F(AccountServiceTest, UndeliverableMailLeavesNoUsableCode) {
    mail.deliver = false;
    auto outcome = service->request_password_reset("alice");
    EXPECT_EQ(outcome.kind, Outcome::Kind::Refused);
    EXPECT_EQ(outcome.message, "The email could not be sent.");
    // The code is the right one, taken from the mail that failed, so the refusal shows that the
    // failed delivery left nothing to redeem.
    EXPECT_EQ(service->reset_password("alice", mail.last_code(), "newpass").kind,
              Outcome::Kind::Refused);
}

// The form has no email, and its handle is a reserved one. Both are accepted once the second
// argument is true; the same form without that argument is refused.
TEST_F(AccountServiceTest, AdministratorsMayCreateRobotsWithoutAddress) {
    Registration robot;
    robot.handle_name = "AIロボ1号";
    robot.password = "robotpass";
    robot.elo = 2000;
    robot.is_bot = true;
    EXPECT_EQ(service->register_account(robot).kind, Outcome::Kind::Refused);
    EXPECT_EQ(service->register_account(robot, true).kind, Outcome::Kind::Done);
    auto login = service->login("AIロボ1号", "robotpass", "a");
    ASSERT_EQ(login.kind, Outcome::Kind::Done);
    // The login answer carries the robot mark, so a client learns it without another request.
    EXPECT_EQ(login.fields.at("user").at("is_bot"), true);
}

}  // namespace
}  // namespace jorvo::server
