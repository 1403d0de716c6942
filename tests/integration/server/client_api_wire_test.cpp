// What the client's API calls put on the wire and how they read answers, checked against a
// recording server (method, target, encoding, headers) rather than our own server, which
// would accept several spellings.

#include <gtest/gtest.h>

#include <functional>

#include "http_fixture_server.h"
#include "net/api_accounts.h"
#include "net/api_records.h"
#include "net/api_tournament.h"
#include "net/api_ui_settings.h"
#include "net/api_user_values.h"

namespace jorvo::test {
namespace {

using namespace jorvo::net;
using jorvo::testing::FixtureRequest;
using jorvo::testing::FixtureResponse;
using jorvo::testing::HttpFixtureServer;

// Only status and body are set; the rest of the reply stays at the FixtureResponse defaults, so a
// handler states just what its case is about.
FixtureResponse answer(std::string body, int status = 200) {
    FixtureResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

bool has_raw_non_ascii(const std::string& text) {
    // The unsigned type matters: where plain char is signed, those bytes would be negative and the
    // test against 0x80 could not succeed.
    for (unsigned char c : text) {
        if (c >= 0x80) return true;
    }
    return false;
}

TEST(ClientApiWire, EveryCallSendsItsMethodTargetAndEncoding) {
    // One answer serves the whole table, because this test looks at the requests and drops the
    // results of the calls.
    HttpFixtureServer server(
        [](const FixtureRequest&) { return answer(R"({"success": true, "settings": {}})"); });
    const auto base = server.base_url() + "/";  // one trailing "/" is dropped
    // The expected side of one call. An empty or all-ASCII body also satisfies raw_utf8 == false,
    // so a row proves escaping only where its body carries Japanese text.
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* method;
        std::string target;
        std::string content_type;
        bool raw_utf8;  // non-ASCII written as it is rather than as \u escapes
    };
    // Row order is part of the test: the body checks after the loop pick requests by row number (0
    // login, 3 reset, 13 settings upload), so a new row belongs at the end. The targets pin three
    // spellings. In a path segment "a/b 黒" has its slash and blank escaped as %2F and %20; the
    // participant query keeps the slash and writes %20; the settings query writes a blank as "+",
    // a slash as %2F and a plus as %2B.
    const Case cases[] = {
        {"login", [&] { api_login(base, " 黒番 ", " pw "); }, "POST", "/api/login",
         "application/json", false},
        {"register",
         [&] {
             // The form is filled by position, so the order of its fields counts; the rank and Elo
             // checks below would notice a shift between those two.
             api_register(base, {"山田", "黒番", "pw12", "1級", 1950, "a@b.cd", "ja"});
         },
         "POST", "/api/register", "application/json", false},
        {"forgot", [&] { api_forgot_password(base, "黒番"); }, "POST", "/api/forgot-password",
         "application/json", false},
        {"reset", [&] { api_reset_password(base, "黒番", " 123456 ", " new "); }, "POST",
         "/api/reset-password", "application/json", false},
        {"e-mail request", [&] { api_request_email_change(base, "黒番", "pw", "n@e.jp"); }, "POST",
         "/api/email-change/request", "application/json", false},
        {"e-mail confirm", [&] { api_confirm_email_change(base, "黒番", " 654321 "); }, "POST",
         "/api/email-change/confirm", "application/json", false},
        {"language", [&] { api_update_language(base, "黒番", "en", "tok"); }, "PUT",
         "/api/user/language", "application/json", false},
        {"elo", [&] { api_update_elo(base, "a/b 黒", 1516, "tok", "win", true); }, "PUT",
         "/api/user/a%2Fb%20%E9%BB%92/elo", "application/json", false},
        {"active tournaments", [&] { api_active_tournaments(base); }, "GET",
         "/api/tournament/active", "", false},
        {"participant", [&] { api_tournament_participant(base, "a/b 黒"); }, "GET",
         "/api/tournament/participant?handle=a/b%20%E9%BB%92", "", false},
        {"record list", [&] { api_kifu_list(base, "tok", "黒番"); }, "POST", "/api/kifu/list",
         "application/json", false},
        {"record", [&] { api_kifu_sgf(base, "tok", "黒番", 12); }, "POST", "/api/kifu/sgf",
         "application/json", false},
        {"ui settings get", [&] { api_get_ui_settings(base, "黒 番", "t/k+"); }, "GET",
         "/api/user-ui-settings?handle_name=%E9%BB%92+%E7%95%AA&token=t%2Fk%2B", "", false},
        {"ui settings put",
         [&] {
             // The value is itself JSON text, inner quotes included, so it has to arrive as a
             // string and not be unpacked on the way.
             api_put_ui_settings(base, "黒番", "tok", {{"game/名前", "\"値\""}},
                                 kUiSettingsChangeTimeoutS);
         },
         "PUT", "/api/user-ui-settings", "application/json", true},
    };
    for (const auto& c : cases) {
        // Exactly one request per call, so a retry or an extra lookup fails here. The assertion
        // ends the test, since a missing or additional request would shift the row numbers used
        // below.
        const auto before = server.request_count();
        c.call();
        ASSERT_EQ(server.request_count(), before + 1) << c.what;
        const auto request = server.requests().back();
        EXPECT_EQ(request.method, c.method) << c.what;
        EXPECT_EQ(request.target, c.target) << c.what;
        // Compared whole, so even a charset suffix would fail; the GET rows expect an empty value.
        EXPECT_EQ(request.header("content-type"), c.content_type) << c.what;
        EXPECT_EQ(has_raw_non_ascii(request.body), c.raw_utf8) << c.what << ": " << request.body;
        // The token travels in the body or the query, so neither credential header may appear.
        EXPECT_EQ(request.header("authorization"), "") << c.what;
        EXPECT_EQ(request.header("cookie"), "") << c.what;
    }

    // The server was new and each row added one request, so index i here is row i of the table.
    const auto requests = server.requests();
    auto body_of = [&](std::size_t index) { return nlohmann::json::parse(requests[index].body); };
    // Comparing the whole object also rules out extra fields. Both " 黒番 " and " pw " arrive
    // without their blanks.
    EXPECT_EQ(body_of(0), (nlohmann::json{{"handle_name", "黒番"}, {"password", "pw"}}));
    EXPECT_EQ(body_of(1).at("elo"), 1950);
    EXPECT_EQ(body_of(1).at("rank"), "1級");
    // The code " 123456 " is trimmed like the login fields.
    EXPECT_EQ(body_of(3), (nlohmann::json{{"handle_name", "黒番"},
                                          {"otp", "123456"},
                                          {"new_password", " new "}}));  // not trimmed
    EXPECT_EQ(body_of(5).at("code"), "654321");
    // The handle is absent from this body because it is in the path. The JSON library compares
    // numbers by value, so 1516 and 1516.0 are equal here.
    EXPECT_EQ(body_of(7),
              (nlohmann::json{
                  {"elo", 1516.0}, {"token", "tok"}, {"outcome", "win"}, {"count_match", true}}));
    EXPECT_EQ(body_of(11).at("game_id"), 12);
    EXPECT_EQ(body_of(13).at("settings"), (nlohmann::json{{"game/名前", "\"値\""}}));
}

// The server would answer success to anything, so a false result can come only from the client's
// own check.
TEST(ClientApiWire, CallsThatNeedNothingSendNothing) {
    HttpFixtureServer server([](const FixtureRequest&) { return answer(R"({"success": true})"); });
    EXPECT_FALSE(api_kifu_sgf(server.base_url(), "tok", "黒番", -3));  // a local record
    EXPECT_FALSE(api_update_elo(server.base_url(), "黒番", 1516, "", "win", true));
    EXPECT_FALSE(api_update_language(server.base_url(), "黒番", "en", ""));
    // Has to stand before the next call, which does send a request.
    EXPECT_EQ(server.request_count(), 0u);
    // A null outcome travels as null.
    api_update_elo(server.base_url(), "黒番", 1500, "tok", std::nullopt, false);
    // Index 0 is right because the refused calls left no request. at() throws on a missing key, so
    // leaving the outcome out would fail as well.
    EXPECT_TRUE(nlohmann::json::parse(server.requests().at(0).body).at("outcome").is_null());
}

TEST(ClientApiWire, ErrorStatusesAndNonJsonCountAsNotReached) {
    HttpFixtureServer server;
    // The message in this body is the probe: it would show up in message() if the client read the
    // body.
    server.set_handler([](const FixtureRequest&) {
        return answer(R"({"success": false, "message": "bad password"})", 401);
    });
    auto refused = api_login(server.base_url(), "a", "b");
    EXPECT_FALSE(refused.reached);  // the body of an error status is never read
    EXPECT_EQ(refused.message(), "");

    // Status 200 alone is not enough; the body must parse as JSON for the answer to count as
    // reached.
    server.set_handler([](const FixtureRequest&) { return answer("<html>oops</html>"); });
    EXPECT_FALSE(api_login(server.base_url(), "a", "b").reached);

    server.set_handler(
        [](const FixtureRequest&) { return answer(R"({"message": "no success field"})"); });
    // A default form is still sent, as the server's message coming back shows.
    auto absent = api_register(server.base_url(), {});
    EXPECT_TRUE(absent.reached);
    EXPECT_FALSE(absent.success());  // absent counts as false
    EXPECT_EQ(absent.message(), "no success field");

    // The helper has to cope with an array, where a lookup by key would throw.
    server.set_handler([](const FixtureRequest&) { return answer("[1, 2]"); });
    auto listed = api_active_tournaments(server.base_url());  // JSON, but not an object
    EXPECT_TRUE(listed.reached);
    EXPECT_FALSE(listed.success());
    EXPECT_FALSE(first_open_tournament(listed));
}

TEST(ClientApiWire, AnswersAreReadAsTheCallersNeedThem) {
    HttpFixtureServer server;
    // One handler serves four calls by path; whatever matches no branch gets the tournament list.
    server.set_handler([](const FixtureRequest& request) {
        if (request.path() == "/api/kifu/list") {
            // Of seven entries three survive, in their order: 3, 5.0 (read as 5) and 6. A negative
            // id, a string, a fraction and a bare number are each dropped without spoiling the
            // rest.
            return answer(R"({"success": true, "records": [
                {"game_id": 3, "recorded_at": "2026-08-12T10:00:00", "black_name": "a",
                 "white_name": "b", "result": "黒中押し勝ち"},
                {"game_id": -1}, {"game_id": "4"}, {"game_id": 5.0}, {"game_id": 5.5}, 7,
                {"game_id": 6, "black_name": null}]})");
        }
        if (request.path() == "/api/kifu/sgf") return answer(R"({"success": true, "sgf": ""})");
        if (request.path() == "/api/user-ui-settings") {
            return answer(R"({"success": true, "settings": "not an object"})");
        }
        // The finished entry and the bare string are passed over, which leaves the running one as
        // the first match.
        return answer(R"({"success": true, "tournaments": [
            {"status": "finished", "name_prefix": "old"}, "junk",
            {"status": "running", "name_prefix": "now"},
            {"status": "registration", "name_prefix": "later"}]})");
    });
    auto rows = api_kifu_list(server.base_url(), "tok", "a");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].game_id, 3);
    EXPECT_EQ((*rows)[0].result, "黒中押し勝ち");
    EXPECT_EQ((*rows)[1].game_id, 5);
    // A null name reads as empty text and does not cost the row.
    EXPECT_EQ((*rows)[2].black_name, "");
    EXPECT_FALSE(api_kifu_sgf(server.base_url(), "tok", "a", 3));  // an empty SGF is no record
    // The answer says success, but settings that are not an object count as none.
    EXPECT_FALSE(api_get_ui_settings(server.base_url(), "a", "tok"));
    auto open = first_open_tournament(api_active_tournaments(server.base_url()));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->at("name_prefix"), "now");
}

}  // namespace
}  // namespace jorvo::test
