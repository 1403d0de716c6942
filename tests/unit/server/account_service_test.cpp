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
    // The message is recorded before the result is given, so even a refused mail leaves its code
    // readable through last_code().
    bool send(const MailMessage& message) override {
        sent.push_back(message);
        return deliver;
    }
    // Returns the first run of six digits in the newest body, or an empty string when there is
    // none. At least one mail must have been sent, since back() on an empty vector is undefined.
    std::string last_code() const {
        std::smatch match;
        const auto& body = sent.back().body;
        return std::regex_search(body, match, std::regex(R"(\d{6})")) ? match.str() : "";
    }
    // The pattern is four groups of five characters joined by hyphens, 4 * 5 + 3 = 23 characters
    // in all. A mail without a key gives an empty string, which the e-mail change test relies on.
    std::string last_key() const {
        std::smatch match;
        const auto& body = sent.back().body;
        return std::regex_search(body, match, std::regex(R"([A-Z2-9]{5}(-[A-Z2-9]{5}){3})"))
                   ? match.str()
                   : "";
    }
    std::vector<MailMessage> sent;
    bool deliver = true;
};

class AccountServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        storage = SqliteStorage::open(folder.path() / "server.db");
        ASSERT_TRUE(storage);
        // The clock callback reads the member now at each call, so a test moves time just by
        // assigning to it. The service sends through this same mail object, which is how the tests
        // learn the codes.
        service = std::make_unique<AccountService>(AccountService::Dependencies{
            *storage, mail, throttle, [] { return ServerConfig{}; }, [this] { return now; },
            [] { return std::string("a secret of this test's service"); }});
        Registration form;
        form.real_name = "Alice";
        form.handle_name = "alice";
        form.password = "secret1";
        form.elo = 1500;
        form.email = "alice@example.com";
        form.language = "en";
        ASSERT_EQ(service->register_account(form).kind, Outcome::Kind::Done);
    }

    // Members are destroyed in reverse order, so the service goes before the storage it uses, and
    // the storage before the folder that holds its file.
    TestFolder folder;
    std::unique_ptr<SqliteStorage> storage;
    MailCatcher mail;
    LoginThrottle throttle{ThrottlePolicy{}, ThrottlePolicy{}};
    std::int64_t now = 1'800'000'000;
    std::unique_ptr<AccountService> service;
};

TEST_F(AccountServiceTest, TokensLastTheirLifetimeAndNoLonger) {
    auto login = service->login("alice", "secret1", "10.0.0.1");
    ASSERT_EQ(login.kind, Outcome::Kind::Done);
    const auto token = login.fields.at("token").get<std::string>();
    EXPECT_TRUE(service->authenticate("alice", token).user);
    EXPECT_FALSE(service->authenticate("bob", token).user);
    EXPECT_FALSE(service->authenticate("alice", token + "0").user);
    EXPECT_FALSE(service->authenticate("alice", "").user);
    // The whole lifetime has passed, to the second, and the token must already be refused: it is
    // good while less than token_lifetime_s has gone by.
    now += ServerConfig{}.token_lifetime_s;
    EXPECT_FALSE(service->authenticate("alice", token).user);
}

TEST_F(AccountServiceTest, ACodeExpiresAfterTenMinutes) {
    ASSERT_EQ(service->request_password_reset("alice").kind, Outcome::Kind::Done);
    // Exactly one mail shows also that the registration in SetUp sent none.
    ASSERT_EQ(mail.sent.size(), 1u);
    EXPECT_EQ(mail.sent[0].to, "alice@example.com");
    EXPECT_EQ(mail.sent[0].subject, "Jorvo GO: your one-time password");
    const auto code = mail.last_code();
    // The limit itself counts as too late; the second half of the test uses kCodeLifetimeS - 1 and
    // must succeed, which pins the boundary to one second.
    now += kCodeLifetimeS;
    auto late = service->reset_password("alice", code, "newpass");
    EXPECT_EQ(late.kind, Outcome::Kind::Refused);
    EXPECT_EQ(late.message, "The code has expired. Please request a new one.");

    // A fresh code within its time works, and the old tokens go with the old password.
    const auto token =
        service->login("alice", "secret1", "a").fields.at("token").get<std::string>();
    ASSERT_EQ(service->request_password_reset("alice").kind, Outcome::Kind::Done);
    now += kCodeLifetimeS - 1;
    EXPECT_EQ(service->reset_password("alice", mail.last_code(), "newpass").kind,
              Outcome::Kind::Done);
    EXPECT_FALSE(service->authenticate("alice", token).user);
    EXPECT_EQ(service->login("alice", "newpass", "a").kind, Outcome::Kind::Done);
}

TEST_F(AccountServiceTest, AnInvalidNewPasswordDoesNotSpendATry) {
    ASSERT_EQ(service->request_password_reset("alice").kind, Outcome::Kind::Done);
    // Three rounds of kCodeTries make fifteen guesses in the e-mail change test below, so a code
    // has five tries. Ten refusals here would use them up if an invalid password counted, and the
    // last reset would fail.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(service->reset_password("alice", mail.last_code(), "no").kind,
                  Outcome::Kind::Refused);
    }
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
    // MailCatcher kept the body although send() returned false, so this is the code that was
    // mailed, and the refusal shows that the service does not honour it.
    EXPECT_EQ(service->reset_password("alice", mail.last_code(), "newpass").kind,
              Outcome::Kind::Refused);
}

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
    EXPECT_EQ(login.fields.at("user").at("is_bot"), true);
}

TEST_F(AccountServiceTest, AStrangerWhoSpentTheDaysCodesLeavesTheOwnerTheKeyInTheMail) {
    Registration form;
    form.real_name = "Bob";
    form.handle_name = "bob";
    form.password = "bobpass1";
    form.email = "bob@example.com";
    form.language = "en";
    ASSERT_EQ(service->register_account(form).kind, Outcome::Kind::Done);
    ASSERT_EQ(service->request_password_reset("bob").kind, Outcome::Kind::Done);
    // Read now, because last_key() looks only at the newest mail and the next ones go to alice.
    const auto bobs_key = mail.last_key();
    // The stranger asks for codes and guesses wrong until the day's allowance is gone.
    std::string key;
    // Ten rounds are just an upper bound; the loop is meant to leave through the refusal, with key
    // still holding the one from the last mail sent.
    for (int request = 0; request < 10; ++request) {
        auto asked = service->request_password_reset("alice");
        if (asked.kind != Outcome::Kind::Done) {
            EXPECT_EQ(asked.message,
                      "Too many codes were sent for this account today. Enter the recovery key "
                      "from the latest mail in the one-time password field.");
            break;
        }
        key = mail.last_key();
        const auto wrong = mail.last_code() == "000000" ? "111111" : "000000";
        for (int guess = 0; guess < kCodeTries; ++guess) {
            service->reset_password("alice", wrong, "strangerpw");
        }
    }
    ASSERT_EQ(key.size(), 23u) << mail.sent.back().body;
    // This also catches a loop that ran out after ten mails without meeting the limit.
    EXPECT_EQ(service->request_password_reset("alice").kind, Outcome::Kind::Refused);

    // Another account's key, a mistyped key, none at all: refused without a try spent.
    for (const std::string& wrong :
         {bobs_key, key.substr(0, 22) + (key[22] == 'A' ? "B" : "A"), std::string(23, 'A')}) {
        // The mistyped key differs in its last character alone, index 22: A, or B where it was A
        // already. The three wrong keys get the same message, so the answer does not tell a near
        // miss from a made-up key.
        EXPECT_EQ(service->reset_password("alice", wrong, "strangerpw").message,
                  "The one-time password is incorrect.")
            << wrong;
    }
    // Two days on, the key is dead; the next day it still works, typed any way.
    const auto mailed_at = now;
    now = mailed_at + 2 * 24 * 3600;
    EXPECT_EQ(service->reset_password("alice", key, "ownerpw2").kind, Outcome::Kind::Refused);
    // The clock goes back from two days to one, so the refusal above must have left the key in
    // place.
    now = mailed_at + 24 * 3600;
    std::string typed;
    for (char c : key) {
        // Hyphens are dropped and letters lowered: ABCDE-FGH23 becomes abcdefgh23. The cast is
        // needed because tolower() is undefined for negative char values.
        if (c != '-') typed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    auto reset = service->reset_password("alice", " " + typed + " ", "ownerpw2");
    EXPECT_EQ(reset.kind, Outcome::Kind::Done) << reset.message;
    EXPECT_EQ(service->login("alice", "ownerpw2", "b").kind, Outcome::Kind::Done);
    // Used once, the key is gone with the password it was made for.
    EXPECT_EQ(service->reset_password("alice", key, "again123").kind, Outcome::Kind::Refused);
    EXPECT_EQ(service->login("alice", "ownerpw2", "b").kind, Outcome::Kind::Done);
}

TEST_F(AccountServiceTest, AStrangersGuessesAtAnEmailChangeCodeDoNotHoldUpTheOwnersNext) {
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(service->request_email_change("alice", "secret1", "new@example.org", "a").kind,
                  Outcome::Kind::Done)
            << round;
        const auto wrong = mail.last_code() == "000000" ? "111111" : "000000";
        for (int guess = 0; guess < kCodeTries; ++guess) {
            // The guesses come from another address than the owner's, and their results do not
            // matter, only that the next request is accepted.
            service->confirm_email_change("alice", wrong, "b");
        }
    }
    // Fifteen wrong guesses in all; the owner's next code still comes and works.
    ASSERT_EQ(service->request_email_change("alice", "secret1", "new@example.org", "a").kind,
              Outcome::Kind::Done);
    EXPECT_TRUE(mail.last_key().empty()) << "an e-mail change needs no key";
    EXPECT_EQ(service->confirm_email_change("alice", mail.last_code(), "a").kind,
              Outcome::Kind::Done);
}

}  // namespace
}  // namespace jorvo::server
