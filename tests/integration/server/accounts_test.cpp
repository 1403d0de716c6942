// Accounts through the client's API calls against the real server.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/api_accounts.h"
#include "net/api_common.h"
#include "net/api_user_values.h"
#include "net/http_client.h"
#include "server_process.h"

namespace jorvo::test {
namespace {

using namespace jorvo::net;

// Each test gets its own server from SetUp, so accounts, failed logins and mails of one test
// cannot reach another.
class AccountsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    // A registration that the server accepts as it stands. Tests change a single field of it to
    // provoke one particular refusal.
    RegistrationRequest form(const std::string& handle) {
        RegistrationRequest request;
        request.real_name = "山田 太郎";
        request.handle_name = handle;
        request.password = "pa$$word";
        request.rank = "1級";
        request.elo = 1950;
        request.email = "taro@example.com";
        request.language = "ja";
        return request;
    }

    // Logs in and gives the token.
    std::string login(const std::string& handle, const std::string& password) {
        // The checks here are EXPECT and not ASSERT, because ASSERT can only return from a
        // function without a result. After a failed login the token is simply empty.
        auto answer = api_login(server.base_url(), handle, password);
        EXPECT_TRUE(answer.reached) << answer.error;
        EXPECT_TRUE(answer.success()) << answer.message();
        return answer.body.value("token", std::string());
    }

    ServerProcess server;
};

// Follows one account from registration to login and checks the fields of the user record the
// client receives. The non-ASCII handle and rank must come back unchanged.
TEST_F(AccountsTest, RegisteredUserLogsInWithTheRecordTheClientReads) {
    auto registered = api_register(server.base_url(), form("碁打ち太郎"));
    ASSERT_TRUE(registered.reached) << registered.error;
    EXPECT_TRUE(registered.success()) << registered.message();

    // Blanks around handle and password are trimmed by the call.
    auto answer = api_login(server.base_url(), "  碁打ち太郎 ", " pa$$word  ");
    ASSERT_TRUE(answer.success()) << answer.message();
    const auto token = answer.body.value("token", std::string());
    EXPECT_EQ(token.size(), 64u);  // 256 random bits in hex
    const auto& user = answer.body.at("user");
    EXPECT_EQ(user.at("handle_name"), "碁打ち太郎");
    EXPECT_EQ(user.at("elo").get<double>(), 1950);
    EXPECT_EQ(user.at("rank"), "1級");
    EXPECT_EQ(user.at("language"), "ja");
    EXPECT_GT(user.at("id").get<std::int64_t>(), 0);
    EXPECT_EQ(user.at("is_bot"), false);

    // Two logins give two different tokens.
    EXPECT_NE(login("碁打ち太郎", "pa$$word"), token);
}

TEST_F(AccountsTest, RegistrationRefusalsComeAsMessagesInTheUsersLanguage) {
    ASSERT_TRUE(api_register(server.base_url(), form("taken")).success());
    struct Case {
        const char* what;
        RegistrationRequest request;
        const char* message;
    };
    // Applies one change to a form that is otherwise valid, so a refusal can be traced to the
    // changed field and not to some other one.
    auto with = [&](auto change) {
        auto request = form("newcomer");
        change(request);
        return request;
    };
    // The messages are compared word for word. The last case repeats the short password with the
    // language set to "en", which shows that the message follows the language in the request.
    const Case cases[] = {
        {"taken handle", form("taken"), "このハンドルネームは既に使われています"},
        {"21 characters", with([](auto& r) { r.handle_name = std::string(21, 'a'); }),
         "ハンドルネームは20字以内で入力してください"},
        {"robot name", with([](auto& r) { r.handle_name = "AIロボ偽物"; }),
         "このハンドルネームは使用できません"},
        {"robot account a client plays itself", with([](auto& r) { r.handle_name = "kata"; }),
         "このハンドルネームは使用できません"},
        {"robot account in kana", with([](auto& r) { r.handle_name = "ジョルボロボ"; }),
         "このハンドルネームは使用できません"},
        {"short password", with([](auto& r) { r.password = "abc"; }),
         "パスワードは半角英数字記号４文字以上で入力してください"},
        {"blank in password", with([](auto& r) { r.password = "pass word"; }),
         "パスワードは半角英数字記号４文字以上で入力してください"},
        {"address without dot", with([](auto& r) { r.email = "taro@example"; }),
         "メールアドレスの形式が正しくありません"},
        {"English user", with([](auto& r) {
             r.language = "en";
             r.password = "abc";
         }),
         "Password must be 4 or more alphanumeric/symbol characters."},
    };
    for (const auto& c : cases) {
        auto answer = api_register(server.base_url(), c.request);
        // A refusal is still an answer: reached must be true while success is false, which keeps a
        // server that is down from passing as a refusal.
        ASSERT_TRUE(answer.reached) << c.what;
        EXPECT_FALSE(answer.success()) << c.what;
        EXPECT_EQ(answer.message(), c.message) << c.what;
    }
    // A handle of exactly 20 characters is fine.
    EXPECT_TRUE(api_register(server.base_url(), with([](auto& r) {
                                 // These 20 characters take 60 bytes in UTF-8, so the check also
                                 // shows that the limit counts characters and not bytes.
                                 r.handle_name = "二十文字のハンドルネームをここに書いてみ";
                             }))
                    .success());
}

TEST_F(AccountsTest, WrongPasswordsAreRefusedAndRepeatedOnesSlowedDown) {
    ASSERT_TRUE(create_user(server, "alice", "secret1"));
    auto wrong = api_login(server.base_url(), "alice", "wrong");
    ASSERT_TRUE(wrong.reached);
    EXPECT_FALSE(wrong.success());
    EXPECT_EQ(wrong.message(), "ハンドルネームまたはパスワードが正しくありません");
    // A refused login must not hand out a token along with its message.
    EXPECT_FALSE(wrong.body.contains("token"));

    auto unknown = api_login(server.base_url(), "nobody", "secret1");
    EXPECT_EQ(unknown.message(), wrong.message());  // no hint which handles exist

    // Together with the wrong login at the start of the test these make five failures for "alice";
    // the attempt on "nobody" in between used another handle.
    for (int i = 0; i < 4; ++i) api_login(server.base_url(), "alice", "wrong");
    // Five failures in a row: now even the right password waits.
    auto throttled = api_login(server.base_url(), "alice", "secret1");
    // The password is the right one here, so the refusal can only come from the earlier failures,
    // as the separate message confirms.
    EXPECT_FALSE(throttled.success());
    EXPECT_EQ(throttled.message(),
              "ログインの失敗が続いたため、しばらくしてからもう一度お試しください");

    // Other accounts are not affected.
    ASSERT_TRUE(create_user(server, "bob", "secret2"));
    EXPECT_FALSE(login("bob", "secret2").empty());
}

// Uses the token of "alice" on the record of "bob". The return values of the update calls do not
// tell whether the server made the change, so the test logs in again and reads the stored records.
TEST_F(AccountsTest, TokensOnlyActForTheirOwnHandle) {
    ASSERT_TRUE(create_user(server, "alice", "secret1", 1500));
    ASSERT_TRUE(create_user(server, "bob", "secret2", 1500));
    const auto alice = login("alice", "secret1");

    EXPECT_TRUE(api_update_language(server.base_url(), "alice", "en", alice));
    // The call gives true although nothing was changed, because the refusal arrives with status
    // 200. The check on the language of "bob" below is what proves the refusal.
    EXPECT_TRUE(api_update_language(server.base_url(), "bob", "ko", alice));  // refused, 200
    EXPECT_TRUE(api_update_elo(server.base_url(), "bob", 1530, alice, "win", true));
    // With an empty token the call gives false without a request, unlike the refused calls above.
    EXPECT_FALSE(api_update_elo(server.base_url(), "bob", 1530, "", "win", true));  // not sent

    // Fresh logins bring the user records as the server now holds them.
    auto alice_now = api_login(server.base_url(), "alice", "secret1").body.at("user");
    auto bob_now = api_login(server.base_url(), "bob", "secret2").body.at("user");
    EXPECT_EQ(alice_now.at("language"), "en");
    // Still the language the account was created with, not the "ko" that was sent.
    EXPECT_EQ(bob_now.at("language"), "ja");
    EXPECT_EQ(bob_now.at("elo").get<double>(), 1500);
}

TEST_F(AccountsTest, RatingReportsWithoutAGameChangeNothing) {
    // The server rates the games it saw end; a report of a rating with no game behind it is
    // refused however small or plausible the change (the games themselves are tested against
    // the real-time side).
    ASSERT_TRUE(create_user(server, "rated/one", "secret1", 1500));
    const auto token = login("rated/one", "secret1");
    struct Step {
        double elo;
        // An empty optional is sent as JSON null, so a report without an outcome is covered too.
        std::optional<std::string> outcome;
    };
    // Ratings both above and below the stored 1500 are tried, and the unchanged 1500 as well, so a
    // refusal cannot depend on the size or direction of the change.
    const Step steps[] = {
        {1516, "win"},  // a normal win (the handle's "/" travels as %2F)
        {1532, "win"}, {1484, "loss"}, {1500, "draw"}, {1500, std::nullopt}, {1520, "forfeit"},
    };
    for (const auto& step : steps) {
        // The request is built by hand because api_update_elo returns just a bool, while the
        // checks below need the server's message and its success flag.
        const auto answer = net::to_api_answer(net::http_put_json(
            net::api_url(server.base_url(), "/api/user/rated%2Fone/elo"),
            {{"elo", step.elo},
             {"token", token},
             {"outcome", step.outcome ? nlohmann::json(*step.outcome) : nlohmann::json()},
             {"count_match", true}},
            10));
        ASSERT_TRUE(answer.reached) << answer.error;
        EXPECT_FALSE(answer.success()) << step.elo << " " << step.outcome.value_or("null");
        EXPECT_FALSE(answer.message().empty());
        // The rating is read back after each step. A single check at the end could miss a report
        // that was wrongly accepted and then overwritten by a later one.
        auto user = api_login(server.base_url(), "rated/one", "secret1").body.at("user");
        EXPECT_DOUBLE_EQ(user.at("elo").get<double>(), 1500);
    }

    // An unrated account stays unrated.
    ASSERT_TRUE(create_user(server, "fresh", "secret2", 0));
    const auto fresh = login("fresh", "secret2");
    // The return value is left unchecked on purpose: it would not show whether the rating was
    // stored, which the login below does.
    api_update_elo(server.base_url(), "fresh", 16, fresh, "win", true);
    EXPECT_EQ(api_login(server.base_url(), "fresh", "secret2").body["user"]["elo"], 0.0);
}

// Walks through a reset: an unknown handle, the mailed code, a wrong code, the right one, and the
// right one again. The wrong try comes before the right one, so it also shows that one mistake
// does not use up the code.
TEST_F(AccountsTest, PasswordResetWithTheMailedCode) {
    ASSERT_TRUE(create_user(server, "forgetful", "oldpass", 1500, "forget@example.com"));
    auto unknown = api_forgot_password(server.base_url(), "nobody");
    EXPECT_FALSE(unknown.success());
    EXPECT_EQ(unknown.message(), "ハンドルネームが見つかりません");

    auto sent = api_forgot_password(server.base_url(), "forgetful");
    ASSERT_TRUE(sent.success()) << sent.message();
    // The code is taken from the server's outbox, where the test finds the mail; an empty result
    // means none was written for this address.
    auto code = server.newest_code_for("forget@example.com");
    ASSERT_TRUE(code);

    // The wrong code must differ from the real one, so 111111 stands in should the real code
    // happen to be 000000.
    const auto wrong = *code == "000000" ? std::string("111111") : std::string("000000");
    auto refused = api_reset_password(server.base_url(), "forgetful", wrong, "newpass");
    EXPECT_FALSE(refused.success());
    EXPECT_EQ(refused.message(), "ワンタイムパスワードが正しくありません");

    // The code typed with blanks around it still counts.
    auto reset = api_reset_password(server.base_url(), "forgetful", " " + *code + " ", "newpass");
    ASSERT_TRUE(reset.success()) << reset.message();
    // The old password must stop working at the same moment the new one starts.
    EXPECT_FALSE(api_login(server.base_url(), "forgetful", "oldpass").success());
    EXPECT_TRUE(api_login(server.base_url(), "forgetful", "newpass").success());

    // A code works once.
    EXPECT_FALSE(api_reset_password(server.base_url(), "forgetful", *code, "again12").success());
}

// A limit on tries keeps a six-digit code from being found by trying them all. The test spends
// five wrong tries and then offers the right code.
TEST_F(AccountsTest, AFifthWrongCodeUsesUpTheCode) {
    ASSERT_TRUE(create_user(server, "guesser", "oldpass", 1500, "guess@example.com"));
    ASSERT_TRUE(api_forgot_password(server.base_url(), "guesser").success());
    auto code = server.newest_code_for("guess@example.com");
    ASSERT_TRUE(code);
    const auto wrong = *code == "000000" ? std::string("111111") : std::string("000000");
    ApiAnswer last;
    for (int i = 0; i < 5; ++i) {
        last = api_reset_password(server.base_url(), "guesser", wrong, "newpass");
    }
    // last holds the answer to the fifth try, which must already carry the message about the limit
    // and not the plain one for a wrong code.
    EXPECT_EQ(last.message(), "入力回数の上限に達しました。もう一度コードを送信してください");
    // Even the right code is now too late.
    EXPECT_FALSE(api_reset_password(server.base_url(), "guesser", *code, "newpass").success());
    // The old password still works, so none of the six reset calls changed the account.
    EXPECT_TRUE(api_login(server.base_url(), "guesser", "oldpass").success());
}

TEST_F(AccountsTest, EmailChangeNeedsThePasswordAndTheCodeSentToTheNewAddress) {
    ASSERT_TRUE(create_user(server, "mover", "secret1", 1500, "old@example.com"));
    auto wrong = api_request_email_change(server.base_url(), "mover", "nope", "new@example.org");
    EXPECT_FALSE(wrong.success());
    // A wrong password must stop the request before any mail is written.
    EXPECT_EQ(server.outbox_size(), 0u);

    auto bad_address = api_request_email_change(server.base_url(), "mover", "secret1", "new@org");
    // The password is right this time, so the message is about the address, which has no dot after
    // the "@".
    EXPECT_EQ(bad_address.message(), "メールアドレスの形式が正しくありません");

    ASSERT_TRUE(api_request_email_change(server.base_url(), "mover", "secret1", "new@example.org")
                    .success());
    // The code goes to the new address alone, since it has to prove that the user can read mail
    // there.
    EXPECT_FALSE(server.newest_code_for("old@example.com"));
    auto code = server.newest_code_for("new@example.org");
    ASSERT_TRUE(code);
    // The change takes effect with this call; the request before it merely sent the code.
    auto confirmed = api_confirm_email_change(server.base_url(), "mover", *code);
    ASSERT_TRUE(confirmed.success()) << confirmed.message();

    // The next reset code goes to the new address, none to the old one.
    ASSERT_TRUE(api_forgot_password(server.base_url(), "mover").success());
    // One mail came from the change request and one from the reset. The two refused requests added
    // none.
    EXPECT_EQ(server.outbox_size(), 2u);
    EXPECT_FALSE(server.newest_code_for("old@example.com"));
}

}  // namespace
}  // namespace jorvo::test

namespace jorvo::test {
namespace {

// Checks the administrator's commands against a running server: what they change must show in the
// next login through the API. Passwords are passed as a line on standard input, hence the trailing
// line break.
TEST(AdminAccounts, RobotsAndPasswordResetsByTheAdministrator) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    // Robot names are reserved for the administrator; the password comes on standard input.
    auto created =
        server.admin({"create-user", "AIロボ初段", "--robot", "--elo", "2100"}, "robotpass\n");
    ASSERT_EQ(created.exit_code, 0) << created.output;
    auto robot = net::api_login(server.base_url(), "AIロボ初段", "robotpass");
    ASSERT_TRUE(robot.success()) << robot.message();
    EXPECT_EQ(robot.body["user"]["is_bot"], true);
    EXPECT_EQ(robot.body["user"]["elo"], 2100.0);

    // Taking the robot mark away leaves the password as it is, since the next login still succeeds
    // in returning the user record.
    ASSERT_EQ(server.admin({"make-robot", "AIロボ初段", "--off"}).exit_code, 0);
    EXPECT_EQ(net::api_login(server.base_url(), "AIロボ初段", "robotpass").body["user"]["is_bot"],
              false);

    // A reset by the administrator ends the sessions of the old password.
    const auto token = robot.body.value("token", "");
    ASSERT_EQ(server.admin({"reset-password", "AIロボ初段"}, "another1\n").exit_code, 0);
    EXPECT_FALSE(net::api_login(server.base_url(), "AIロボ初段", "robotpass").success());
    EXPECT_TRUE(net::api_login(server.base_url(), "AIロボ初段", "another1").success());
    // Tries the old token on a harmless setting. It is sent by hand because api_update_language
    // would also give true for a refusal with status 200.
    auto refused = net::to_api_answer(net::http_put_json(
        net::api_url(server.base_url(), "/api/user/language"),
        {{"handle_name", "AIロボ初段"}, {"language", "en"}, {"token", token}}, 5));
    EXPECT_FALSE(refused.success());

    // The handles that make a client play by itself are the administrator's to give out too.
    ASSERT_EQ(server.admin({"create-user", "gnu", "--robot"}, "gnupass1\n").exit_code, 0);
    EXPECT_TRUE(net::api_login(server.base_url(), "gnu", "gnupass1").success());

    // Failures must show in the exit code, so that scripts notice them: no password, an unknown
    // handle and an unknown command.
    EXPECT_NE(server.admin({"create-user", "x"}, "").exit_code, 0);  // no password given
    EXPECT_NE(server.admin({"reset-password", "ghost"}, "another1\n").exit_code, 0);
    EXPECT_NE(server.admin({"no-such-command"}).exit_code, 0);
}

}  // namespace
}  // namespace jorvo::test
