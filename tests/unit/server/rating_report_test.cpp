// A client's report of its rating after a game, over a real SQLite file: it changes nothing, is
// accepted only when it is the server's own rating of the reporter's last rated game, and is
// answered at once even while that game is not settled yet.

#include <gtest/gtest.h>

#include <limits>

#include "accounts/account_service.h"
#include "storage/sqlite_storage.h"
#include "temp_dir.h"

namespace jorvo::server {
namespace {

using namespace std::chrono_literals;

class NoMail final : public Mailer {
  public:
    bool send(const MailMessage&) override { return true; }
};

class RatingReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        storage = SqliteStorage::open(folder.path() / "server.db");
        ASSERT_TRUE(storage);
        service = std::make_unique<AccountService>(AccountService::Dependencies{
            *storage, mail, throttle, [] { return ServerConfig{}; }, nullptr});
        for (const char* handle : {"alice", "bob"}) {
            Registration form;
            form.real_name = handle;
            form.handle_name = handle;
            form.password = "secret1";
            form.elo = 1500;
            form.email = std::string(handle) + "@example.com";
            ASSERT_EQ(service->register_account(form, true).kind, Outcome::Kind::Done);
        }
        auto login = service->login("alice", "secret1", {});
        ASSERT_EQ(login.kind, Outcome::Kind::Done);
        token = login.fields.at("token").get<std::string>();
    }

    Outcome report(double elo, std::optional<std::string> outcome) {
        return service->update_rating({"alice", token, elo, std::move(outcome), true});
    }
    // The server's rating of a game alice won against bob (both 1500).
    void rate_win() {
        ASSERT_TRUE(
            storage->apply_game_ratings({{"alice", "bob", 1500, 1516, RatingOutcome::Win, 1},
                                         {"bob", "alice", 1500, 1484, RatingOutcome::Loss, 1}}));
    }
    double stored() { return storage->find_user("alice").value->elo; }

    TestFolder folder;
    std::unique_ptr<SqliteStorage> storage;
    NoMail mail;
    LoginThrottle throttle{ThrottlePolicy{}, ThrottlePolicy{}};
    std::unique_ptr<AccountService> service;
    std::string token;
};

TEST_F(RatingReportTest, OnlyTheServersOwnRatingOfTheLastGameIsAccepted) {
    EXPECT_EQ(report(1516, "win").kind, Outcome::Kind::Refused);  // no game yet
    rate_win();
    struct Case {
        double elo;
        std::optional<std::string> outcome;
        Outcome::Kind expected;
    };
    const Case cases[] = {
        {1516, "win", Outcome::Kind::Done},
        {1516, std::nullopt, Outcome::Kind::Done},
        {1516, "win", Outcome::Kind::Done},         // again: changes nothing
        {1532, "win", Outcome::Kind::Refused},      // one more win on top
        {1516, "loss", Outcome::Kind::Refused},     // not that game's outcome
        {1515.5, "win", Outcome::Kind::Refused},    // not that number
        {1516, "forfeit", Outcome::Kind::Refused},  // no such outcome
        {std::numeric_limits<double>::infinity(), "win", Outcome::Kind::Refused},
    };
    for (const auto& c : cases) {
        const auto answer = report(c.elo, c.outcome);
        EXPECT_EQ(answer.kind, c.expected) << c.elo << " " << c.outcome.value_or("null");
        EXPECT_EQ(stored(), 1516);
    }
    // Another's token reports nothing for alice.
    EXPECT_EQ(service->update_rating({"bob", token, 1484, "loss", true}).kind,
              Outcome::Kind::Refused);
}

TEST_F(RatingReportTest, AReportBeforeItsGameIsSettledIsAnsweredAtOnce) {
    auto& ledger = service->rating_ledger();
    ledger.open("alice");  // the game is still running on the server's side
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(report(1516, "win").kind, Outcome::Kind::Refused);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s) << "the report waited for the game";
    rate_win();
    ledger.settle("alice");
    EXPECT_FALSE(ledger.open_for("alice"));
    EXPECT_EQ(report(1516, "win").kind, Outcome::Kind::Done);
    EXPECT_EQ(stored(), 1516);
}

TEST(RatingLedger, AHandleIsOpenUntilEveryGameOfItIsSettled) {
    RatingLedger ledger;
    EXPECT_FALSE(ledger.open_for("alice"));
    ledger.open("alice");
    ledger.open("alice");  // the next game began before the last one was written
    ledger.open("bob");
    ledger.settle("alice");
    EXPECT_TRUE(ledger.open_for("alice"));
    ledger.settle("alice");
    EXPECT_FALSE(ledger.open_for("alice"));
    EXPECT_TRUE(ledger.open_for("bob"));
    ledger.settle("alice");  // settling what is not open changes nothing
    ledger.open("alice");
    EXPECT_TRUE(ledger.open_for("alice"));
}

}  // namespace
}  // namespace jorvo::server
