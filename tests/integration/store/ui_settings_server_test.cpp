// The login synchronisation and the mirroring of changes, against a real HTTP server on a
// loopback port that keeps per-user UI settings the way the game server does.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "http_fixture_server.h"
#include "net/api_ui_settings.h"
#include "store/ui_settings_remote.h"
#include "store/window_settings.h"
#include "temp_dir.h"

namespace jorvo {
namespace {

using nlohmann::json;
using testing::FixtureRequest;
using testing::FixtureResponse;
using testing::HttpFixtureServer;

// Runs WindowSettings with the real GET and PUT calls against an in-process SettingsServer that
// stores settings per handle and records requests. Setting a session can fetch the user's
// settings, merge them into the local file and upload what the server lacks; later saves are
// mirrored in the background. Tests therefore call wait_for_mirroring before they inspect what
// later saves sent. The session and the installed remote calls are shared by the whole process, so
// the fixture installs the calls before each test and clears the session after it.
constexpr auto LONG_WAIT = std::chrono::seconds(60);

// Works byte by byte, so a multi-byte UTF-8 character comes back together from its separate
// escapes: "%E8%8A%B1" becomes the three bytes of 花, and "taro+yamada" becomes "taro yamada".
std::string form_decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            // Two characters are known to follow the percent sign here. A cut-off escape such as
            // "a%4" falls through to the last branch and is kept literally.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A target without a question mark gives an empty map, and a repeated field keeps its last value.
std::map<std::string, std::string> query_of(const std::string& target) {
    std::map<std::string, std::string> fields;
    const auto start = target.find('?');
    if (start == std::string::npos) return fields;
    std::string rest = target.substr(start + 1);
    while (!rest.empty()) {
        const std::string pair = rest.substr(0, rest.find('&'));
        // For "a=1&b=2" the pair is "a=1" and the rest becomes "b=2". On the next pass the pair is
        // the whole rest, so the rest is emptied and the loop ends.
        rest = pair.size() < rest.size() ? rest.substr(pair.size() + 1) : "";
        const auto eq = pair.find('=');
        // Splitting comes before decoding, so an escaped "&" or "=" inside a value is not taken
        // for a separator.
        fields[form_decode(pair.substr(0, eq))] =
            eq == std::string::npos ? "" : form_decode(pair.substr(eq + 1));
    }
    return fields;
}

FixtureResponse answer(int status, std::string body,
                       std::string content_type = "application/json") {
    FixtureResponse response;
    response.status = status;
    response.body = std::move(body);
    response.content_type = std::move(content_type);
    return response;
}

FixtureResponse dropped_connection() {
    FixtureResponse response;
    response.close_without_answer = true;
    return response;
}

// Per-user settings as the game server keeps them: combined key to value text, for a user
// whose token is "token-" + handle.
class SettingsServer {
  public:
    SettingsServer() : http_([this](const FixtureRequest& request) { return handle(request); }) {}

    std::string url() const { return http_.base_url(); }
    HttpFixtureServer& http() { return http_; }

    // Replaces everything stored for the handle, unlike a PUT, which merges key by key.
    void set(const std::string& handle, json settings) {
        std::lock_guard guard(lock_);
        users_[handle] = std::move(settings);
    }
    // Returns a copy taken under the lock. Asking for an unknown handle creates a null entry,
    // which GET later reports as an empty object.
    json settings_of(const std::string& handle) {
        std::lock_guard guard(lock_);
        return users_[handle];
    }
    // Replaces the normal answer to GET.
    void answer_get_with(std::optional<FixtureResponse> response) {
        std::lock_guard guard(lock_);
        // Stays in force for every GET until the next call; nullopt brings the normal answer back.
        get_override_ = std::move(response);
    }
    // Filters by method alone, so refused PUTs are included as well.
    std::vector<FixtureRequest> puts() const {
        std::vector<FixtureRequest> found;
        for (const auto& request : http_.requests()) {
            if (request.method == "PUT") found.push_back(request);
        }
        return found;
    }

  private:
    // The lock is held for the whole request, so a test that reads or sets settings never sees a
    // half-applied PUT.
    FixtureResponse handle(const FixtureRequest& request) {
        std::lock_guard guard(lock_);
        if (request.path() != "/api/user-ui-settings") return answer(404, "{}");
        if (request.method == "GET") {
            // Checked before the token, so the override answers even a GET with valid credentials.
            if (get_override_) return *get_override_;
            const auto query = query_of(request.target);
            const std::string handle = query.count("handle_name") ? query.at("handle_name") : "";
            // A refusal still has status 200; only the success field in the body tells the client
            // that the token was wrong.
            if (query.count("token") == 0 || query.at("token") != "token-" + handle) {
                return answer(200, R"({"success": false, "message": "bad token"})");
            }
            json settings = users_[handle].is_null() ? json::object() : users_[handle];
            return answer(200, json{{"success", true}, {"settings", settings}}.dump());
        }
        if (request.method == "PUT") {
            // Parsing without exceptions yields a discarded value for bad input, and that is
            // tested before any field is read from it.
            const json body = json::parse(request.body, nullptr, false);
            if (body.is_discarded() ||
                body.value("token", "") != "token-" + body.value("handle_name", "")) {
                return answer(200, R"({"success": false})");
            }
            json& stored = users_[body["handle_name"].get<std::string>()];
            // Keys missing from the request keep their stored values, and a null is stored as null
            // instead of removing the key. For a new user the null entry turns into an object on
            // the first assignment.
            for (const auto& [key, value] : body["settings"].items()) stored[key] = value;
            return answer(200, R"({"success": true})");
        }
        return answer(405, "{}");
    }

    HttpFixtureServer http_;
    std::mutex lock_;
    std::map<std::string, json> users_;
    std::optional<FixtureResponse> get_override_;
};

json read_json(const std::filesystem::path& file) {
    return json::parse(testing::read_text_file(file));
}

class UiSettingsServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Needed before every test because one test replaces the installed calls with empty ones.
        ui_settings::set_remote_calls({net::api_get_ui_settings, net::api_put_ui_settings});
    }
    // Mirroring is drained while server_ still exists, since the fixture's members are destroyed
    // only after this method. The wait is a non-fatal check, so the session is cleared even when
    // it times out.
    void TearDown() override {
        // The session is process-wide: leave none behind for the next test.
        EXPECT_TRUE(WindowSettings::wait_for_mirroring(LONG_WAIT));
        WindowSettings::set_session("", "", "", std::nullopt);
    }
    testing::TempDir dir_;
    SettingsServer server_;
};

TEST_F(UiSettingsServerTest, LoginTakesServerValuesAndUploadsOnlyWhatTheServerLacks) {
    testing::write_text_file(
        dir_ / "ui_settings.json",
        json{
            {"game", {{"last_login_handle", "old"}, {"keep_local", 5}, {"nothing", nullptr}}},
            {"login", {{"geometry", "640x480+1+1"}}},
            {"kifu_dialog", {{"column_widths", {1, 2}}}},
            {"match_dialog_碁", {{"match_conditions", {{"komi", 6.5}}}}},
        }
            .dump());
    // Stored values are JSON text inside a string, so "\"bob\"" means the string bob. "abc" is not
    // valid JSON and is expected back as plain text. The last three keys lack a screen or a
    // setting name around the slash.
    server_.set("taro yamada", {{"game/last_login_handle", "\"bob\""},
                                {"game/geometry", "\"800x600+0+0\""},
                                {"game/not_json", "abc"},
                                {"game/nothing_there", nullptr},
                                {"kifu_dialog/column_widths", "[9, 9, 9]"},
                                {"no_slash", "1"},
                                {"/empty_screen", "1"},
                                {"empty_key/", "1"}});
    WindowSettings game(dir_ / "ui_settings.db", "game");
    // Loading before the login shows that this already open object later picks up the server's
    // value.
    ASSERT_EQ(game.load("last_login_handle"), "old");

    // The handler answers 404 to any path but its own, so the trailing slash on the base URL must
    // not end up doubled.
    const auto sync = WindowSettings::set_session("taro yamada", "token-taro yamada",
                                                  server_.url() + "/", game.json_path());
    EXPECT_TRUE(sync.fetched);
    // Eight server entries minus the three malformed keys leaves five; the null entry counts as
    // merged.
    EXPECT_EQ(sync.merged, 5);
    // keep_local, the login geometry and match_conditions are missing on the server. The local
    // null is skipped, and the other two keys already exist there.
    EXPECT_EQ(sync.uploaded, 3);
    EXPECT_TRUE(sync.upload_ok);

    // Server values replace local ones, in memory and in the file.
    EXPECT_EQ(game.load("last_login_handle"), "bob");
    EXPECT_EQ(game.load("geometry"), "800x600+0+0");
    EXPECT_EQ(game.load("not_json"), "abc");
    // A stored null counts as a value, so the default "x" must not be returned.
    EXPECT_EQ(game.load("nothing_there", "x"), nullptr);
    const json file = read_json(dir_ / "ui_settings.json");
    EXPECT_EQ(file["game"]["last_login_handle"], "bob");
    // The server's array replaces the local one of two elements as a whole.
    EXPECT_EQ(file["kifu_dialog"]["column_widths"], json({9, 9, 9}));
    EXPECT_FALSE(file.contains("no_slash"));
    EXPECT_FALSE(file.contains(""));
    EXPECT_FALSE(file.contains("empty_key"));

    // One upload of the local values the server lacked; nulls and server keys left out.
    const auto puts = server_.puts();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].header("content-type"), "application/json");
    const json body = json::parse(puts[0].body);
    EXPECT_EQ(body["handle_name"], "taro yamada");
    // Each value travels as JSON text: the number 5 as "5", a string with its own quotes, an
    // object as compact JSON.
    EXPECT_EQ(body["settings"], json({{"game/keep_local", "5"},
                                      {"login/geometry", "\"640x480+1+1\""},
                                      {"match_dialog_碁/match_conditions", "{\"komi\":6.5}"}}));
    EXPECT_NE(puts[0].body.find("match_dialog_碁"), std::string::npos)
        << "non-ASCII travels unescaped";
    EXPECT_EQ(server_.settings_of("taro yamada")["game/last_login_handle"], "\"bob\"");

    // The query was form-encoded.
    const auto requests = server_.http().requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_NE(requests[0].target.find("handle_name=taro+yamada"), std::string::npos)
        << requests[0].target;
}

TEST_F(UiSettingsServerTest, ChangesAreMirroredOneByOneInOrder) {
    WindowSettings game(dir_ / "ui_settings.db", "game");
    WindowSettings dialog(dir_ / "ui_settings.db", "offer_dialog_花子");
    WindowSettings::set_session("花子", "token-花子", server_.url(), game.json_path());
    ASSERT_TRUE(server_.http().wait_for_requests(1, LONG_WAIT));
    // Taken after the login, so that any upload made by the login is not counted with the mirrored
    // changes.
    const std::size_t before = server_.puts().size();

    constexpr int changes = 30;
    // All thirty saves use one key, so the value the server ends with shows whether the order was
    // kept: it must be "29".
    for (int i = 0; i < changes; ++i) game.save("auto_speed_花子", i);
    dialog.save("geometry", "700x500+3+4");
    game.save("board_texture_花子", nullptr);
    ASSERT_TRUE(WindowSettings::wait_for_mirroring(LONG_WAIT));

    const auto puts = server_.puts();
    // Thirty saves, one dialog geometry and one null make 32 PUTs; merging quick successive
    // changes into one request would fail here.
    ASSERT_EQ(puts.size() - before, static_cast<std::size_t>(changes + 2));
    for (std::size_t i = before; i < puts.size(); ++i) {
        EXPECT_EQ(json::parse(puts[i].body)["settings"].size(), 1u);
    }
    const json stored = server_.settings_of("花子");
    EXPECT_EQ(stored["game/auto_speed_花子"], std::to_string(changes - 1))
        << "the newest value arrives last";
    EXPECT_EQ(stored["offer_dialog_花子/geometry"], "\"700x500+3+4\"");
    EXPECT_TRUE(stored.contains("game/board_texture_花子"));
    // A saved null arrives as a real JSON null, not as the text "null".
    EXPECT_TRUE(stored["game/board_texture_花子"].is_null());
}

TEST_F(UiSettingsServerTest, RefusedOrFailedFetchLeavesTheFileAndUploadsNothing) {
    // The indented form is compared byte for byte later, so even rewriting the file with equal
    // content would be noticed.
    const std::string original = json{{"game", {{"last_login_handle", "kept"}}}}.dump(2);
    struct Case {
        const char* name;
        std::optional<FixtureResponse> answer;
        std::string token = "token-jiro";
    };
    // The first case has no override and is refused by the normal token check. The error status
    // case carries a body that would pass as a success, so only its status can give the failure
    // away.
    const std::vector<Case> cases = {
        {"wrong token", std::nullopt, "stolen"},
        {"success false", answer(200, R"({"success": false, "message": "no"})")},
        {"settings not an object", answer(200, R"({"success": true, "settings": []})")},
        {"error status", answer(500, R"({"success": true, "settings": {}})")},
        {"not JSON", answer(200, "<html>busy</html>", "text/html")},
        {"connection dropped", dropped_connection()},
    };
    // Differs from the local value, so an unwanted merge would be visible.
    server_.set("jiro", {{"game/last_login_handle", "\"server\""}});
    for (const auto& c : cases) {
        testing::TempDir dir;
        testing::write_text_file(dir / "ui_settings.json", original);
        WindowSettings game(dir / "ui_settings.db", "game");
        server_.answer_get_with(c.answer);
        // The server and its request list are shared by all cases, so each case compares with its
        // own starting count.
        const std::size_t puts_before = server_.puts().size();
        const auto sync =
            WindowSettings::set_session("jiro", c.token, server_.url(), game.json_path());
        EXPECT_FALSE(sync.fetched) << c.name;
        EXPECT_EQ(game.load("last_login_handle"), "kept") << c.name;
        EXPECT_EQ(testing::read_text_file(dir / "ui_settings.json"), original) << c.name;
        EXPECT_EQ(server_.puts().size(), puts_before) << c.name;
    }

    // Nobody listening at all.
    testing::write_text_file(dir_ / "ui_settings.json", original);
    WindowSettings game(dir_ / "ui_settings.db", "game");
    const auto sync = WindowSettings::set_session(
        "jiro", "token-jiro", "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port()),
        game.json_path());
    EXPECT_FALSE(sync.fetched);
    game.save("geometry", "1x1+0+0");  // mirrored to nowhere: the failure is ignored
    EXPECT_TRUE(WindowSettings::wait_for_mirroring(LONG_WAIT));
    EXPECT_EQ(game.load("geometry"), "1x1+0+0");
}

TEST_F(UiSettingsServerTest, NothingIsSentWithoutACompleteSession) {
    WindowSettings game(dir_ / "ui_settings.db", "game");
    game.save("local_only", 1);
    const auto sync = WindowSettings::set_session("saburo", "", server_.url(), game.json_path());
    EXPECT_FALSE(sync.fetched);
    game.save("still_local", 2);
    ASSERT_TRUE(WindowSettings::wait_for_mirroring(LONG_WAIT));
    // Counts requests of every method: with an empty token not even a GET may be tried.
    EXPECT_EQ(server_.http().request_count(), 0u);

    // A session set without a file to synchronise still mirrors later changes.
    WindowSettings::set_session("saburo", "token-saburo", server_.url(), std::nullopt);
    game.save("now_mirrored", 3);
    ASSERT_TRUE(WindowSettings::wait_for_mirroring(LONG_WAIT));
    ASSERT_EQ(server_.http().request_count(), 1u);
    // Exact equality shows that the two earlier saves, made without a complete session, are not
    // sent afterwards.
    EXPECT_EQ(server_.settings_of("saburo"), json({{"game/now_mirrored", "3"}}));
}

TEST_F(UiSettingsServerTest, WithoutInstalledCallsSettingsStayLocal) {
    // Overrides the calls installed by SetUp. The session below is complete and the server is
    // reachable, so only the missing calls can keep the request count at zero.
    ui_settings::set_remote_calls({});
    WindowSettings game(dir_ / "ui_settings.db", "game");
    game.save("before_login", 1);
    const auto sync =
        WindowSettings::set_session("shiro", "token-shiro", server_.url(), game.json_path());
    EXPECT_FALSE(sync.fetched);
    game.save("after_login", 2);  // the mirroring thread must survive the missing call
    ASSERT_TRUE(WindowSettings::wait_for_mirroring(LONG_WAIT));
    EXPECT_EQ(server_.http().request_count(), 0u);
    EXPECT_EQ(game.load("after_login"), 2);
}

}  // namespace
}  // namespace jorvo
