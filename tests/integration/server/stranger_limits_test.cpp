// What a stranger can do to accounts and to the log intake of the real server: guess reset codes
// across requests (the owner resetting with the mailed key all the same), keep an owner out with
// failed logins, and flood the endpoints that need no login. Each case speaks from addresses of its
// own on the loopback network (all of 127/8 is local), so that per-address limits meet only the
// requests of that case.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server_process.h"

namespace jorvo::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kTooMany =
    "短時間に多くのリクエストがありました。しばらくしてからもう一度お試しください";
constexpr const char* kUseTheKey =
    "このアカウントには今日多くのコードが送られました。最後に届いたメールの回復キーをワンタイムパス"
    "ワー"
    "ドの欄に入力してください";

struct Reply {
    int status = 0;
    Json body;  // null when the answer is not JSON

    bool success() const { return body.is_object() && body.value("success", false); }
    std::string message() const { return body.is_object() ? body.value("message", "") : ""; }
};

// One HTTP request to the server from the loopback address `source`.
Reply request_from(const std::string& source, unsigned short port, const std::string& path,
                   const std::string& body,
                   const std::string& headers = "Content-Type: application/json\r\n") {
    const std::string text = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                             "Content-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body;
    const std::string response = raw_exchange(port, text, 30, source);
    Reply reply;
    reply.status = status_of(response);
    const auto start = response.find("\r\n\r\n");
    if (start != std::string::npos)
        reply.body = Json::parse(response.substr(start + 4), nullptr, false);
    if (reply.body.is_discarded()) reply.body = nullptr;
    return reply;
}

class StrangerLimitsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = new ServerProcess;
        // Small limits, so that each shows after a few requests.
        const Json config = {{"codes_per_account_per_day", 3},
                             {"code_tries_per_account_per_day", 7},
                             {"reset_requests_per_address_per_hour", 4},
                             {"code_checks_per_address_per_hour", 6},
                             {"registrations_per_address_per_hour", 3},
                             {"email_changes_per_address_per_hour", 3},
                             {"outbox_max_mails", 4},
                             {"client_log_requests_per_address_per_hour", 4},
                             {"client_log_mb_per_address_per_hour", 4},
                             {"client_log_quota_mb", 1}};
        std::ofstream(server->data_dir() / "server_config.json") << config.dump(2);
        ASSERT_TRUE(server->start());
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    static Reply post(const std::string& source, const std::string& path, const Json& body) {
        return request_from(source, server->port(), path, body.dump());
    }
    static Reply forgot(const std::string& source, const std::string& handle) {
        return post(source, "/api/forgot-password", {{"handle_name", handle}});
    }
    static Reply reset(const std::string& source, const std::string& handle, const std::string& otp,
                       const std::string& new_password = "newpass1") {
        return post(source, "/api/reset-password",
                    {{"handle_name", handle}, {"otp", otp}, {"new_password", new_password}});
    }
    static Reply login(const std::string& source, const std::string& handle,
                       const std::string& password) {
        return post(source, "/api/login", {{"handle_name", handle}, {"password", password}});
    }
    static std::string wrong_code(const std::string& code) {
        return code == "000000" ? "111111" : "000000";
    }

    static ServerProcess* server;
};

ServerProcess* StrangerLimitsTest::server = nullptr;

TEST_F(StrangerLimitsTest, AskingForFreshCodesBringsNoFreshGuesses) {
    ASSERT_TRUE(create_user(*server, "victim", "oldpass1", 1500, "victim@example.com"));
    // The guesser changes address with every request: the limit is the account's.
    int address = 0;
    auto next = [&] { return "127.0.1." + std::to_string(++address); };
    int wrong_guesses = 0;
    int codes = 0;
    for (int request = 0; request < 10; ++request) {
        auto sent = forgot(next(), "victim");
        if (!sent.success()) {
            EXPECT_EQ(sent.message(), kUseTheKey);
            break;
        }
        ++codes;
        const auto code = server->newest_code_for("victim@example.com");
        ASSERT_TRUE(code);
        // Wrong guesses until the code is used up (the last wrong one says so).
        for (int guess = 0; guess < 10; ++guess) {
            auto answer = reset(next(), "victim", wrong_code(*code));
            ASSERT_EQ(answer.status, 200);
            ASSERT_FALSE(answer.success());
            ++wrong_guesses;
            if (answer.message() != "ワンタイムパスワードが正しくありません") {
                EXPECT_EQ(answer.message(),
                          "入力回数の上限に達しました。もう一度コードを送信してください");
                break;
            }
        }
    }
    // Five guesses at the first code, the day's last two at the second, then no more codes.
    EXPECT_EQ(codes, 2);
    EXPECT_EQ(wrong_guesses, 7);
    // The code in the mailbox is no use to the guesser now; the owner's password stands.
    const auto code = server->newest_code_for("victim@example.com");
    ASSERT_TRUE(code);
    EXPECT_FALSE(reset(next(), "victim", *code).success());
    EXPECT_TRUE(login(next(), "victim", "oldpass1").success());

    // The owner is not locked out for the day: asking again is refused with the way out, and
    // the recovery key the stranger's requests mailed to the owner resets the password.
    EXPECT_EQ(forgot("127.0.1.200", "victim").message(), kUseTheKey);
    const auto key = server->newest_recovery_key_for("victim@example.com");
    ASSERT_TRUE(key) << "no recovery key in the mail";
    EXPECT_FALSE(reset(next(), "victim", "AAAAA-AAAAA-AAAAA-AAAAA").success());
    auto owner = reset("127.0.1.200", "victim", *key, "ownerpw9");
    EXPECT_TRUE(owner.success()) << owner.message();
    EXPECT_TRUE(login("127.0.1.200", "victim", "ownerpw9").success());
    EXPECT_FALSE(reset(next(), "victim", *key, "stranger").success()) << "a key works once";
}

TEST_F(StrangerLimitsTest, ACodeForTheOwnerStillWorksWithinTheAllowance) {
    ASSERT_TRUE(create_user(*server, "owner", "oldpass1", 1500, "owner@example.com"));
    ASSERT_TRUE(forgot("127.0.2.1", "owner").success());
    const auto first = server->newest_code_for("owner@example.com");
    ASSERT_TRUE(first);
    EXPECT_FALSE(reset("127.0.2.1", "owner", wrong_code(*first)).success());
    // A second request replaces the code; the new one resets the password.
    ASSERT_TRUE(forgot("127.0.2.1", "owner").success());
    const auto second = server->newest_code_for("owner@example.com");
    ASSERT_TRUE(second);
    auto done = reset("127.0.2.1", "owner", *second);
    EXPECT_TRUE(done.success()) << done.message();
    EXPECT_TRUE(login("127.0.2.1", "owner", "newpass1").success());
}

TEST_F(StrangerLimitsTest, AStrangersFailedLoginsDoNotKeepTheOwnerOut) {
    ASSERT_TRUE(create_user(*server, "target", "rightpw1", 1500, "target@example.com"));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(login("127.0.3.1", "target", "guess" + std::to_string(i)).success());
    auto throttled = login("127.0.3.1", "target", "rightpw1");
    EXPECT_FALSE(throttled.success());
    EXPECT_EQ(throttled.message(),
              "ログインの失敗が続いたため、しばらくしてからもう一度お試しください");
    // The owner, elsewhere, logs in at once; the stranger's address stays slowed down.
    auto owner = login("127.0.3.2", "target", "rightpw1");
    EXPECT_TRUE(owner.success()) << owner.message();
    EXPECT_FALSE(login("127.0.3.1", "target", "rightpw1").success());
}

TEST_F(StrangerLimitsTest, RequestsBeforeLoginAreLimitedPerAddress) {
    ASSERT_TRUE(create_user(*server, "mover", "movepw1", 1500, "mover@example.com"));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(create_user(*server, "reset" + std::to_string(i), "resetpw1", 1500,
                                "reset" + std::to_string(i) + "@example.com"));
    }
    const Json registration = {
        {"real_name", "山田 太郎"},   {"password", "pa$$word"}, {"rank", "1級"}, {"elo", 1500},
        {"email", "new@example.com"}, {"language", "ja"}};
    int registered = 0;
    auto register_as = [&](const std::string& source) {
        auto body = registration;
        body["handle_name"] = "newcomer" + std::to_string(++registered);
        return post(source, "/api/register", body);
    };
    struct Case {
        const char* what;
        int allowed;
        std::function<Reply(const std::string& source, int i)> request;
    };
    const Case cases[] = {
        {"registration", 3, [&](const std::string& source, int) { return register_as(source); }},
        {"forgot-password", 4,
         [&](const std::string& source, int i) {
             return forgot(source, i < 4 ? "reset" + std::to_string(i) : "nobody");
         }},
        {"reset-password", 6,
         [&](const std::string& source, int i) {
             return reset(source, "reset" + std::to_string(i % 4), "123456");
         }},
        {"e-mail change", 3,
         [&](const std::string& source, int) {
             return post(source, "/api/email-change/request",
                         {{"handle_name", "mover"},
                          {"password", "not-the-password"},
                          {"new_email", "moved@example.org"}});
         }},
        {"e-mail confirmation", 6,
         [&](const std::string& source, int) {
             return post(source, "/api/email-change/confirm",
                         {{"handle_name", "mover"}, {"code", "123456"}});
         }},
    };
    int block = 10;
    for (const auto& c : cases) {
        const auto source = "127.0.4." + std::to_string(block++);
        for (int i = 0; i < c.allowed; ++i) {
            EXPECT_NE(c.request(source, i).message(), kTooMany) << c.what << " " << i;
        }
        // Refused as the client reads refusals: status 200, success false, a message.
        auto refused = c.request(source, c.allowed);
        EXPECT_EQ(refused.status, 200) << c.what;
        EXPECT_FALSE(refused.success()) << c.what;
        EXPECT_EQ(refused.message(), kTooMany) << c.what;
        // Another address is not affected.
        EXPECT_NE(c.request("127.0.4." + std::to_string(100 + block), c.allowed).message(),
                  kTooMany)
            << c.what;
    }
}

TEST_F(StrangerLimitsTest, TheOutboxKeepsOnlyTheNewestMails) {
    const auto outbox = server->data_dir() / "outbox";
    fs::create_directories(outbox);
    const auto stale = outbox / "20000101-000000-stale.eml";
    std::ofstream(stale) << "To: old@example.com\r\n\r\nold\r\n";
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
    for (int i = 0; i < 6; ++i) {
        const auto handle = "mailed" + std::to_string(i);
        const auto address = handle + "@example.com";
        ASSERT_TRUE(create_user(*server, handle, "mailpw12", 1500, address));
        ASSERT_TRUE(forgot("127.0.5." + std::to_string(i + 1), handle).success());
        EXPECT_TRUE(server->newest_code_for(address)) << i;
    }
    EXPECT_EQ(server->outbox_size(), 4u);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(server->newest_code_for("mailed1@example.com"));
}

TEST_F(StrangerLimitsTest, LogIntakeHasAnAllowancePerAddressAndKeepsTheNewestUpload) {
    auto upload = [&](const std::string& source, const std::string& handle, std::size_t bytes) {
        return request_from(source, server->port(), "/client-log", std::string(bytes, 'x'),
                            "Content-Type: application/octet-stream\r\nX-Jorvo-Handle: " + handle +
                                "\r\nX-Jorvo-Logfile: jorvo_debug.log\r\n");
    };
    // A file larger than the whole store's quota is kept: it is the newest.
    ASSERT_EQ(upload("127.0.6.1", "big", 2 * 1024 * 1024).status, 200);
    const auto uploads = server->data_dir() / "client_logs" / "big" / "uploads";
    ASSERT_TRUE(fs::exists(uploads));
    ASSERT_FALSE(fs::is_empty(uploads));
    EXPECT_EQ(fs::file_size(fs::directory_iterator(uploads)->path()), 2u * 1024 * 1024);

    // Past the address's bytes for the hour: refused with 429, others still welcome.
    EXPECT_EQ(upload("127.0.6.1", "big", 3 * 1024 * 1024).status, 429);
    EXPECT_EQ(upload("127.0.6.2", "other", 3 * 1024 * 1024).status, 200);

    // Past its requests for the hour: line batches are refused too.
    const Json batch = {{"handle", "anon"}, {"version", "1.0"}, {"lines", {"a line"}}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(post("127.0.6.3", "/debug/log", batch).status, 200) << i;
    }
    EXPECT_EQ(upload("127.0.6.3", "small", 10).status, 200);
    EXPECT_EQ(post("127.0.6.3", "/debug/log", batch).status, 429);
    EXPECT_EQ(post("127.0.6.4", "/debug/log", batch).status, 200);
}

}  // namespace
}  // namespace jorvo::test
