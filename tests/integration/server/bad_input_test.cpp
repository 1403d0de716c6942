// Hostile and broken requests: each gets a clean refusal, the server keeps serving and the
// stored data stays as it was.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/api_accounts.h"
#include "server_process.h"

namespace jorvo::test {
namespace {

namespace fs = std::filesystem;

// Puts a request together as plain text, so a test can send what an HTTP library would not.
// Nothing is escaped or checked, and each line in `extra_headers` must bring its own CRLF, since
// the next header or the closing blank line follows directly.
std::string request(const std::string& method, const std::string& target,
                    const std::string& body = "", const std::string& extra_headers = "") {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                       "Connection: close\r\n" + extra_headers;
    // A POST or PUT states its length even when the body is empty; a GET without a body states
    // none. A length given in `extra_headers` stays in front of this one: the case with
    // disagreeing lengths sends 7 and then 2, the real size of {}.
    if (!body.empty() || method == "POST" || method == "PUT") {
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return text + "\r\n" + body;
}

std::string json_post(const std::string& target, const std::string& body) {
    return request("POST", target, body, "Content-Type: application/json\r\n");
}

// Handle and label travel as headers exactly as given, so path characters such as ../ reach the
// server unchanged.
std::string log_upload(const std::string& handle, const std::string& label,
                       const std::string& body) {
    return request("POST", "/client-log", body,
                   "Content-Type: application/octet-stream\r\nX-Jorvo-Handle: " + handle +
                       "\r\nX-Jorvo-Logfile: " + label + "\r\n");
}

// Sends the whole table to one server, then checks three things in order: logins over HTTP while
// it still runs, the database once it has stopped, and the files left in its data folder.
TEST(BadInput, EveryRequestIsRefusedCleanlyAndNothingStoredChanges) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(create_user(server, "keeper", "secret1", 1500));
    const auto token =
        net::api_login(server.base_url(), "keeper", "secret1").body.value("token", "");
    // A failed login leaves the default, an empty token. The rating and settings cases carry this
    // token, and without a real one they would no longer test the input they are named for.
    ASSERT_FALSE(token.empty());

    // The 20000 brackets are opened and never closed, so the text is invalid as well as deeply
    // nested.
    const std::string deep = "{\"handle_name\": " + std::string(20000, '[') + "}";
    const std::string chunked_huge = [] {
        std::string text =
            "POST /api/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
            "Transfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n";
        // Must agree with the size line below, which is hexadecimal: 10000 is 65536, or 64 * 1024.
        // Forty chunks make 2621440 bytes, and with no Content-Length the server learns the size
        // only as it reads.
        const std::string chunk(64 * 1024, 'a');
        for (int i = 0; i < 40; ++i) text += "10000\r\n" + chunk + "\r\n";
        return text + "0\r\n\r\n";
    }();
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    // Sizes are picked to isolate one reason for refusal. The huge declared body sends a single
    // byte of its 10000000, so 413 has to come from the header alone, and the log file is 5 * 1024
    // * 1024 + 1 bytes. Rows expecting 200 are requests the server answers normally; what they
    // left behind is checked after the loop.
    const Case cases[] = {
        {"broken JSON", json_post("/api/login", "{\"handle_name\": "), 400},
        {"JSON that is not an object", json_post("/api/login", "[1, 2]"), 400},
        {"a number for a text", json_post("/api/login", R"({"handle_name": 5, "password": "x"})"),
         400},
        {"a missing field", json_post("/api/register", R"({"handle_name": "x"})"), 400},
        {"deep nesting", json_post("/api/login", deep), 400},
        {"invalid UTF-8",
         json_post("/api/login", "{\"handle_name\": \"\xff\xfe\", \"password\": \"x\"}"), 400},
        {"a huge declared body",
         "POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\n{", 413},
        {"two lengths that disagree", request("POST", "/api/login", "{}", "Content-Length: 7\r\n"),
         400},
        {"a huge chunked body", chunked_huge, 413},
        {"a header that never ends",
         request("GET", "/api/settings", "", "X-Filler: " + std::string(40000, 'x') + "\r\n"), 431},
        {"garbage instead of HTTP", "GARBAGE\x01\x02\r\n\r\n", 400},
        {"an unknown path", request("GET", "/api/../../etc/passwd"), 404},
        {"the wrong method", request("GET", "/api/login"), 405},
        {"a broken escape in the path",
         json_post("/api/user/%ZZ/elo", R"({"elo": 1510, "token": "t"})"), 400},
        {"a broken escape in the query", request("GET", "/api/tournament/participant?handle=%FF"),
         400},
        {"a query without its parameter", request("GET", "/api/tournament/participant"), 400},
        {"a game id in quotes",
         json_post("/api/kifu/sgf", R"({"token": "t", "handle_name": "keeper", "game_id": "1"})"),
         400},
        {"a fractional game id",
         json_post("/api/kifu/sgf", R"({"token": "t", "handle_name": "keeper", "game_id": 1.5})"),
         400},
        {"a rating far out of range",
         request("PUT", "/api/user/keeper/elo",
                 R"({"elo": 1e308, "token": ")" + token + R"(", "outcome": "win"})",
                 "Content-Type: application/json\r\n"),
         200},
        {"a rating that is text",
         request("PUT", "/api/user/keeper/elo", R"({"elo": "1530", "token": ")" + token + "\"}",
                 "Content-Type: application/json\r\n"),
         400},
        {"a log label climbing out", log_upload("keeper", "../../jorvo_server.db", "x"), 400},
        {"a log label with a path", log_upload("keeper", "logs/jorvo_debug.log", "x"), 400},
        {"a handle climbing out", log_upload("../..", "jorvo_debug.log", "harmless"), 200},
        {"a log file over 5 MiB",
         log_upload("keeper", "jorvo_debug.log", std::string(5242881, 'x')), 413},
        {"too many log lines",
         json_post(
             "/debug/log", R"({"handle": "keeper", "version": "1", "lines": [)" +
                               [] {
                                   std::string lines;
                                   // The first entry has no comma and the others do, which gives a
                                   // valid array of 1001 strings: the refusal is then for their
                                   // number, not for bad JSON.
                                   for (int i = 0; i < 1001; ++i) lines += (i ? ",\"l\"" : "\"l\"");
                                   return lines;
                               }() +
                               "]}"),
         413},
        {"log lines that are not text",
         json_post("/debug/log", R"({"handle": "keeper", "version": "1", "lines": [1]})"), 400},
        {"SQL in a login handle",
         json_post("/api/login", R"({"handle_name": "x' OR '1'='1", "password": "' OR 1=1 --"})"),
         200},
        {"SQL in a registered handle",
         json_post("/api/register",
                   R"({"real_name": "r", "handle_name": "';DROP TABLE users--", "password": "abcd",
                       "rank": "1級", "elo": 1500, "email": "a@b.cd", "language": "ja"})"),
         200},
        {"SQL in a settings key",
         request("PUT", "/api/user-ui-settings",
                 R"({"handle_name": "keeper", "token": ")" + token +
                     R"(", "settings": {"x'); DELETE FROM users; --/k": "1"}})",
                 "Content-Type: application/json\r\n"),
         200},
    };
    // The cases share one server and run in table order, so a case that brought it down would make
    // the later ones fail too. EXPECT lets the remaining rows run after a mismatch.
    for (const auto& c : cases) {
        const auto response = raw_exchange(server.port(), c.bytes);
        EXPECT_EQ(status_of(response), c.status) << c.what << "\n" << response.substr(0, 300);
        // Every refusal is a small JSON object, never a crash page or a dump.
        if (c.status != 200) {
            // Matches the compact spelling; a body written with a space after the colon would fail
            // here.
            EXPECT_NE(response.find("\"success\":false"), std::string::npos) << c.what;
        }
    }

    // The server still serves, and everything stored is as it should be.
    EXPECT_TRUE(net::api_login(server.base_url(), "keeper", "secret1").success());
    // Logging in with the very same text shows that the handle was stored as plain data, quote and
    // semicolon included.
    auto odd = net::api_login(server.base_url(), "';DROP TABLE users--", "abcd");
    EXPECT_TRUE(odd.success()) << odd.message();
    auto user = net::api_login(server.base_url(), "keeper", "secret1").body.at("user");
    // The rating request with 1e308 was answered with 200, yet the value must still be the 1500
    // the user was created with.
    EXPECT_EQ(user.at("elo").get<double>(), 1500);
    EXPECT_EQ(server.stop(), 0);

    // Opened only after the server has exited, so no writer is at work on the file, and read-only,
    // so the check itself changes nothing.
    SQLite::Database db((server.data_dir() / "jorvo_server.db").string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    // The two are keeper and the handle with SQL in it. The registration with missing fields must
    // have left no row.
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM users").getInt(), 2);
    // Nothing was written outside the log folder.
    for (const auto& entry : fs::recursive_directory_iterator(server.data_dir())) {
        const auto relative = fs::relative(entry.path(), server.data_dir()).string();
        // `rfind(prefix, 0) == 0` means "starts with", so the database entry also admits SQLite's
        // companion files such as jorvo_server.db-wal. Any new kind of file the server writes here
        // has to be added to this list.
        EXPECT_TRUE(relative.rfind("client_logs", 0) == 0 || relative.rfind("logs", 0) == 0 ||
                    relative.rfind("outbox", 0) == 0 || relative.rfind("jorvo_server.db", 0) == 0 ||
                    relative == "settings.json" || relative == "server_config.json" ||
                    relative == "recovery_secret" || relative == "server_output.txt" ||
                    relative == "port")
            << relative;
    }
    // The handle ../.. from the upload case, with each dot as %2E and each slash as %2F. It
    // becomes one folder name inside client_logs instead of a way up and out.
    EXPECT_TRUE(fs::exists(server.data_dir() / "client_logs" / "%2E%2E%2F%2E%2E" / "uploads"));
}

// Two clients stall at different stages, one inside the headers and one after 3 of 100 promised
// body bytes, while this thread makes ordinary requests. Both must be cut off by the 2 given as
// request timeout.
TEST(BadInput, ASlowClientIsCutOffWhileOthersAreServed) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--request-timeout", "2"}));
    std::string slow_answer;
    std::thread slow([&] {
        // Half a request line, then silence; the server must not wait forever.
        slow_answer = raw_exchange(server.port(), "POST /api/login HTTP/1.1\r\nHost:", 120);
    });
    std::string body_staller_answer;
    std::thread body_staller([&] {
        body_staller_answer = raw_exchange(server.port(),
                                           "POST /api/login HTTP/1.1\r\nHost: x\r\n"
                                           "Content-Length: 100\r\n\r\n{\"h",
                                           120);
    });
    // Only EXPECT may be used until both joins are done: an ASSERT would return early and destroy
    // threads that are still joinable, which ends the whole process.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(status_of(raw_exchange(server.port(), request("GET", "/api/settings"))), 200);
    }
    // The threads write to local strings by reference, so the answers may be read only after the
    // joins.
    slow.join();
    body_staller.join();
    EXPECT_EQ(slow_answer, "");  // closed without an answer
    EXPECT_EQ(body_staller_answer, "");
    EXPECT_EQ(server.stop(), 0);
}

TEST(BadInput, KeepAliveServesSeveralRequestsOnOneConnection) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    const std::string keep = "GET /api/settings HTTP/1.1\r\nHost: x\r\n\r\n";
    const auto response =
        raw_exchange(server.port(), keep + keep + request("GET", "/api/settings"));
    std::size_t answers = 0;
    // Counts status lines, searching again from one character past the last match. A server that
    // closed after its first answer would give 1 instead of 3.
    for (auto at = response.find("HTTP/1.1 200"); at != std::string::npos;
         at = response.find("HTTP/1.1 200", at + 1)) {
        ++answers;
    }
    EXPECT_EQ(answers, 3u);
}

}  // namespace
}  // namespace jorvo::test
