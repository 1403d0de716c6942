// Game records, per-user UI settings and log intake through the client calls.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/log_shipper.h"
#include "base/log_upload.h"
#include "net/api_accounts.h"
#include "net/api_common.h"
#include "net/api_records.h"
#include "net/api_ui_settings.h"
#include "net/http_client.h"
#include "server_process.h"
#include "storage/sqlite_storage.h"
#include "test_files.h"

namespace jorvo::test {
namespace {

using namespace jorvo::net;
namespace fs = std::filesystem;

// Binary mode keeps each byte as stored. A file that cannot be opened gives an empty string and no
// error, so a caller looking for text fails on its own check, while one that expects text to be
// absent must first prove that something was read.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Log lines as the client's log shipping sends them.
bool ship_log_lines(const std::string& base_url, const std::string& handle,
                    const std::vector<std::string>& lines) {
    // Installed on each call, so a test does not depend on another having run first.
    install_base_http_transport();
    logging::LogShipper shipper(std::chrono::hours(1));  // sent here, not by its thread
    // The version given here comes back as the "[1.2.633]" prefix that the log test looks for in
    // the stored file.
    shipper.configure(base_url, handle, "1.2.633");
    for (const auto& line : lines) shipper.append(line);
    return shipper.send_once();
}

// A log file as the client's start-up upload sends it.
bool upload_log_file(const std::string& base_url, const std::string& handle,
                     const std::string& label, const std::string& bytes) {
    // As above, the transport is set up first. The temporary folder then lives until the return,
    // so the file still exists while it is being uploaded.
    install_base_http_transport();
    jorvo::testing::TempDir dir;
    const fs::path file = dir.path() / "log";
    jorvo::testing::write_whole_file(file, bytes);
    // The label travels as the file's name, whatever the file is called on disk, which lets a test
    // send names that a real log would not have. The result is the number of files taken, so 1
    // means this one was accepted.
    return logging::upload_log_files(base_url, handle, {{file, label}}) == 1;
}

// GoogleTest builds a new fixture for each test, so each starts with its own server and these
// three accounts, and nothing one test stores can be seen by the next.
class LoggedInTest : public ::testing::Test {
  protected:
    // A failed assertion here makes GoogleTest skip the test body, so the tests can rely on the
    // accounts being there.
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(create_user(server, "黒番", "secret1"));
        ASSERT_TRUE(create_user(server, "white", "secret2"));
        ASSERT_TRUE(create_user(server, "stranger", "secret3"));
        // An answer without a token gives an empty string, which the assertion below catches
        // before a test can mistake it for a refusal.
        black_token = api_login(server.base_url(), "黒番", "secret1").body.value("token", "");
        stranger_token =
            api_login(server.base_url(), "stranger", "secret3").body.value("token", "");
        ASSERT_FALSE(black_token.empty());
    }

    ServerProcess server;
    std::string black_token;
    std::string stranger_token;
};

TEST_F(LoggedInTest, RecordsAreListedAndReadableByTheirPlayersOnly) {
    std::vector<std::int64_t> ids;
    {
        // The games are written straight into the running server's database, past HTTP. The block
        // ends before the first client call, so this second handle on the file is gone by then.
        auto storage = server::SqliteStorage::open(server.data_dir() / "jorvo_server.db");
        ASSERT_TRUE(storage);
        for (int i = 0; i < 3; ++i) {
            server::NewGameRecord record;
            record.black_name = "黒番";
            // Only the last game has another opponent, which lets the list check below recognise
            // it by name as well as by id.
            record.white_name = i == 2 ? "someone else" : "white";
            record.result = "黒中押し勝ち";
            // The comment in the game text carries the loop number, so a fetched record shows
            // which game it is: ids[1] must contain C[1].
            record.sgf = "(;GM[1]SZ[19]PB[黒番]RE[B+R];B[pd]C[" + std::to_string(i) + "])";
            // One minute apart: offsets 0, 60 and 120 seconds, so ids[2] is the newest and must
            // head the list.
            record.recorded_at = 1786500000 + i * 60;
            auto id = storage->add_record(record);
            ASSERT_TRUE(id.value);
            ids.push_back(*id.value);
        }
        // A fourth game without 黒番; it must stay out of that player's list, which therefore has
        // three rows and not four.
        server::NewGameRecord foreign;
        foreign.black_name = "white";
        foreign.white_name = "stranger";
        foreign.sgf = "(;GM[1])";
        foreign.recorded_at = 1786500000;
        ASSERT_TRUE(storage->add_record(foreign).value);
    }

    auto rows = api_kifu_list(server.base_url(), black_token, "黒番");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows->front().game_id, ids[2]);  // newest first
    EXPECT_EQ(rows->front().white_name, "someone else");
    EXPECT_EQ(rows->front().result, "黒中押し勝ち");
    // A date such as 2026-08-12 fills positions 0 to 9, so the separator before the time is at 10.
    EXPECT_EQ(rows->front().recorded_at[10], 'T');

    auto sgf = api_kifu_sgf(server.base_url(), black_token, "黒番", ids[1]);
    ASSERT_TRUE(sgf);
    EXPECT_NE(sgf->find("C[1]"), std::string::npos);

    // Not a player of that game, another user's token, a negative id: nothing.
    EXPECT_FALSE(api_kifu_sgf(server.base_url(), stranger_token, "stranger", ids[0]));
    // The token is valid but belongs to another account; it has to match the handle it is sent
    // with.
    EXPECT_FALSE(api_kifu_sgf(server.base_url(), stranger_token, "黒番", ids[0]));
    EXPECT_FALSE(api_kifu_list(server.base_url(), stranger_token, "黒番"));
    EXPECT_FALSE(api_kifu_sgf(server.base_url(), black_token, "黒番", -ids[0]));
    EXPECT_FALSE(api_kifu_sgf(server.base_url(), black_token, "黒番", 999999));
}

TEST_F(LoggedInTest, UiSettingsRoundTripWithNonAsciiKeysAndValues) {
    // Values are strings holding JSON text, so the geometry carries its own quotes. The null entry
    // checks that a key without a value is kept and not dropped.
    const nlohmann::json settings = {
        {"game/geometry", "\"800x600+0+0\""},
        {"game_黒番/maximized", "true"},
        {"match_dialog_黒番/match_conditions", R"({"名前": "持ち時間 10分"})"},
        {"kifu_dialog/column_widths", "[90, 130, 100, 100, 140]"},
        {"game/nothing", nullptr},
    };
    ASSERT_TRUE(api_put_ui_settings(server.base_url(), "黒番", black_token, settings,
                                    kUiSettingsUploadTimeoutS));
    auto stored = api_get_ui_settings(server.base_url(), "黒番", black_token);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, settings);

    // A single change replaces one value and keeps the others.
    ASSERT_TRUE(api_put_ui_settings(server.base_url(), "黒番", black_token,
                                    {{"game/geometry", "\"1024x768+10+10\""}},
                                    kUiSettingsChangeTimeoutS));
    stored = api_get_ui_settings(server.base_url(), "黒番", black_token);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("game/geometry"), "\"1024x768+10+10\"");
    // Still five keys: the upload merges into what is stored and does not replace the set.
    EXPECT_EQ(stored->size(), settings.size());

    // Another user's token neither reads nor writes them.
    EXPECT_FALSE(api_get_ui_settings(server.base_url(), "黒番", stranger_token));
    // The result is left alone on purpose of the next check: reading the value back with the
    // owner's token would show "1x1" if the write had gone through.
    api_put_ui_settings(server.base_url(), "黒番", stranger_token, {{"game/geometry", "\"1x1\""}},
                        kUiSettingsChangeTimeoutS);
    EXPECT_EQ(api_get_ui_settings(server.base_url(), "黒番", black_token)->at("game/geometry"),
              "\"1024x768+10+10\"");
    // An account with nothing stored gets an empty object, which differs from the missing result
    // of a refused call.
    auto own = api_get_ui_settings(server.base_url(), "stranger", stranger_token);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->empty());
}

TEST_F(LoggedInTest, UiSettingsAreBoundedInCountAndSize) {
    nlohmann::json many = nlohmann::json::object();
    // 1001 small entries in one upload test the bound on count; the next call tests the bound on
    // size with a single value of 70000 characters.
    for (int i = 0; i < 1001; ++i) many["screen/key" + std::to_string(i)] = "1";
    EXPECT_FALSE(api_put_ui_settings(server.base_url(), "黒番", black_token, many,
                                     kUiSettingsUploadTimeoutS));
    EXPECT_FALSE(api_put_ui_settings(server.base_url(), "黒番", black_token,
                                     {{"screen/big", std::string(70000, 'x')}},
                                     kUiSettingsChangeTimeoutS));
    // Two uploads that together pass the limit: the second is refused whole.
    nlohmann::json half = nlohmann::json::object();
    // The prefixes "a/" and "b/" keep the two sets apart, so they add up to 1200 keys; with shared
    // keys the second upload would merely overwrite the first.
    for (int i = 0; i < 600; ++i) half["a/k" + std::to_string(i)] = "1";
    ASSERT_TRUE(api_put_ui_settings(server.base_url(), "黒番", black_token, half,
                                    kUiSettingsUploadTimeoutS));
    nlohmann::json other = nlohmann::json::object();
    for (int i = 0; i < 600; ++i) other["b/k" + std::to_string(i)] = "2";
    // Sent by hand because the client call yields only yes or no, while this answer tells a
    // refusal (reached, no success) from a server that did not reply.
    auto answer = to_api_answer(
        http_put_json(api_url(server.base_url(), "/api/user-ui-settings"),
                      {{"handle_name", "黒番"}, {"token", black_token}, {"settings", other}}, 15,
                      NonAscii::Keep));
    ASSERT_TRUE(answer.reached);
    EXPECT_FALSE(answer.success());
    // Exactly 600 means that no part of the second set was stored.
    EXPECT_EQ(api_get_ui_settings(server.base_url(), "黒番", black_token)->size(), 600u);
}

TEST_F(LoggedInTest, LogIntakeStoresBatchesAndFilesPerHandle) {
    ASSERT_TRUE(ship_log_lines(server.base_url(), "黒番",
                               {"2026-08-12 10:00:00,000 [app] INFO: 開始", "line with\nbreak"}));
    // "anon" and "anonymous" are separate handles with separate folders, so this batch does not
    // disturb the upload counts below.
    ASSERT_TRUE(ship_log_lines(server.base_url(), "anon", {"before login"}));
    ASSERT_TRUE(upload_log_file(server.base_url(), "anonymous", "jorvo_katago_log.txt",
                                std::string("\x00\x01binary\xff", 9)));

    const auto root = server.data_dir() / "client_logs";
    // The folder is the handle's UTF-8 bytes, percent-encoded: 黒 is E9 BB 92 and 番 is E7 95 AA.
    const auto batch = read_file(root / "%E9%BB%92%E7%95%AA" / "debug.log");
    EXPECT_NE(batch.find("[1.2.633] 2026-08-12 10:00:00,000 [app] INFO: 開始\n"),
              std::string::npos);
    // The break is stored as a backslash and an n, two characters, so one shipped line cannot pass
    // for two.
    EXPECT_NE(batch.find("line with\\nbreak\n"), std::string::npos);  // one line stays one
    EXPECT_NE(read_file(root / "anon" / "debug.log").find("before login"), std::string::npos);

    std::vector<fs::path> uploads;
    for (const auto& entry : fs::directory_iterator(root / "anonymous" / "uploads")) {
        uploads.push_back(entry.path());
    }
    ASSERT_EQ(uploads.size(), 1u);
    // The explicit length is needed because the data begins with a zero byte, where a plain C
    // string would end.
    EXPECT_EQ(read_file(uploads[0]), std::string("\x00\x01binary\xff", 9));

    // A whole 5 MiB file (the most a client sends) is taken.
    ASSERT_TRUE(upload_log_file(server.base_url(), "黒番", "jorvo_update_log.txt",
                                std::string(5242880, 'u')));

    // Only the five file names are taken, and only the newest few of each are kept.
    EXPECT_FALSE(upload_log_file(server.base_url(), "anonymous", "../../settings.json", "x"));
    // A harmless-looking name is refused too, so acceptance depends on the list of names and not
    // just on the absence of path parts.
    EXPECT_FALSE(upload_log_file(server.base_url(), "anonymous", "other.log", "x"));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(upload_log_file(server.base_url(), "anonymous", "jorvo_debug.log",
                                    "run " + std::to_string(i)));
    }
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(root / "anonymous" / "uploads")) {
        // Stored names end in an underscore and the label, so the earlier katago upload in the
        // same folder is not counted. Five runs go in and three remain.
        if (entry.path().filename().string().ends_with("_jorvo_debug.log")) ++kept;
    }
    EXPECT_EQ(kept, 3);
}

TEST_F(LoggedInTest, NoSecretReachesTheServerLog) {
    // This call carries the token in its query string, so a request log that wrote the full target
    // would reveal it.
    ASSERT_TRUE(api_get_ui_settings(server.base_url(), "黒番", black_token));
    ASSERT_TRUE(api_forgot_password(server.base_url(), "黒番").success());
    // The reset code is read from what the server sent out, since it is one of the secrets
    // searched for below.
    const auto code = server.newest_code_for("player@example.com");
    ASSERT_TRUE(code);
    api_reset_password(server.base_url(), "黒番", *code, "newsecret");
    ASSERT_EQ(server.stop(), 0);  // flushes the log

    std::string log;
    // All log files are joined, so a secret is found whichever of them it landed in; the captured
    // output is added after them.
    for (const auto& entry : fs::directory_iterator(server.data_dir() / "logs")) {
        log += read_file(entry.path());
    }
    log += read_file(server.data_dir() / "server_output.txt");
    // This also shows that the log was really read: with an empty string the searches below would
    // pass without proving anything.
    EXPECT_NE(log.find("/api/user-ui-settings"), std::string::npos);  // requests are logged
    for (const std::string& secret :
         {black_token, stranger_token, *code, std::string("secret1"), std::string("newsecret")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace jorvo::test
