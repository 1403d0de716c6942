// The engine endpoints of the server. The server binary under test runs from the build tree,
// where no engine is installed beside it, so the referee must answer "no count" promptly and
// the review judge must still check the caller before anything reaches an engine.

#include <gtest/gtest.h>

#include "net/api_accounts.h"
#include "net/api_common.h"
#include "net/http_client.h"
#include "server_process.h"

namespace jorvo::test {
namespace {

using nlohmann::json;
using namespace jorvo::net;

ApiAnswer post(const ServerProcess& server, const std::string& path, const json& body) {
    return to_api_answer(http_post_json(server.base_url() + path, body, 60));
}

TEST(EngineEndpoints, RefereeRefusesBadGamesAndAnswersWithoutAnEngine) {
    ServerProcess server;
    ASSERT_TRUE(server.start());

    const json finished = {
        {"moves", json::array({json::array({"B", "D4"}), json::array({"W", "Q16"})})},
        {"komi", 7.5},
        {"rules", "chinese"},
        {"size", 19}};
    const ApiAnswer counted = post(server, "/api/referee-score", finished);
    ASSERT_TRUE(counted.reached) << counted.error;
    EXPECT_EQ(counted.body.value("ok", true), false);  // no engine here: the client counts itself

    for (const json& bad :
         {json{{"moves", json::array({json::array({"B", "Z99"})})}}, json{{"moves", "D4"}},
          json{{"moves", json::array()}, {"rules", "'; DROP TABLE users"}}}) {
        const ApiAnswer refused = post(server, "/api/referee-score", bad);
        ASSERT_TRUE(refused.reached) << bad.dump();
        EXPECT_EQ(refused.body.value("ok", true), false) << bad.dump();
    }
    EXPECT_FALSE(post(server, "/api/referee-score", json::array()).reached);  // not an object
}

TEST(EngineEndpoints, ReviewJudgeChecksTheTokenFirst) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(create_user(server, "reviewer", "secret1"));
    const ApiAnswer login = api_login(server.base_url(), "reviewer", "secret1");
    ASSERT_TRUE(login.success());
    const std::string token = login.body.value("token", "");

    const json position = {{"moves", json::array({json::array({"B", "Q16"})})}, {"komi", 6.5}};
    json foreign = position;
    foreign["handle_name"] = "reviewer";
    foreign["token"] = token + "x";
    const ApiAnswer refused = post(server, "/api/review/judge", foreign);
    ASSERT_TRUE(refused.reached);
    EXPECT_FALSE(refused.success());
    EXPECT_FALSE(refused.message().empty());

    json own = position;
    own["handle_name"] = "reviewer";
    own["token"] = token;
    const ApiAnswer judged = post(server, "/api/review/judge", own);
    ASSERT_TRUE(judged.reached);
    EXPECT_FALSE(judged.success());  // the caller is known, but no engine can judge here
    EXPECT_FALSE(judged.body.contains("black"));
}

}  // namespace
}  // namespace jorvo::test
