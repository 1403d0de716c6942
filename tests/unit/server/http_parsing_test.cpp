// Request targets: percent decoding, queries, UTF-8, and the endpoint table.

#include <gtest/gtest.h>

#include "http/router.h"
#include "http/url.h"

namespace jorvo::server {
namespace {

// Broken input gives no value at all, which differs from the empty string that empty input decodes
// to.
TEST(PercentDecode, DecodesAndRefusesBrokenInput) {
    struct Case {
        const char* encoded;
        bool plus_is_blank;
        std::optional<std::string> decoded;
    };
    // A plus becomes a blank if the caller asks for it, as form-encoded queries need; in a path it
    // stays a plus.
    const Case cases[] = {
        {"a%2Fb", false, "a/b"},
        {"%E9%BB%92", false, "黒"},
        {"a+b", true, "a b"},
        {"a+b", false, "a+b"},
        {"%", false, std::nullopt},
        {"%4", false, std::nullopt},
        {"%zz", false, std::nullopt},
        {"%00", false, std::nullopt},     // NUL never reaches a handler
        {"%FF", false, std::nullopt},     // not UTF-8
        {"%C0%AF", false, std::nullopt},  // overlong "/"
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode(c.encoded, c.plus_is_blank), c.decoded) << c.encoded;
    }
}

TEST(Utf8, ValidityTable) {
    EXPECT_TRUE(is_valid_utf8("plain"));
    EXPECT_TRUE(is_valid_utf8("碁打ち 🀄"));
    // E3 opens a sequence of three bytes and just two are there.
    EXPECT_FALSE(is_valid_utf8("\xE3\x81"));          // cut short
    // These bytes would decode to U+D800, which UTF-8 does not allow.
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // a surrogate
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
    // A continuation byte cannot stand without a lead byte.
    EXPECT_FALSE(is_valid_utf8("\x80"));
}

TEST(Query, FormDecodedPairs) {
    // The doubled "&" leaves an empty piece that is skipped, and a name without "=" gets an empty
    // value.
    auto pairs = parse_query("handle_name=%E9%BB%92+%E7%95%AA&token=ab%2Fc&&flag");
    ASSERT_TRUE(pairs);
    EXPECT_EQ(pairs->at("handle_name"), "黒 番");
    EXPECT_EQ(pairs->at("token"), "ab/c");
    EXPECT_EQ(pairs->at("flag"), "");
    // One bad escape refuses the whole query, not just its pair.
    EXPECT_FALSE(parse_query("a=%ZZ"));
    // The split is at the first question mark; a later one belongs to the query.
    EXPECT_EQ(split_target("/p/q?x=1?y").path, "/p/q");
    EXPECT_EQ(split_target("/p/q?x=1?y").query, "x=1?y");
}

TEST(Router, MatchesMethodPathAndDecodedParameters) {
    Router router;
    router.add("PUT", "/api/user/{}/elo", [](const ApiRequest&) { return ApiResponse{}; });
    router.add("PUT", "/api/user/language", [](const ApiRequest&) { return ApiResponse{}; });
    router.add(
        "POST", "/api/login", [](const ApiRequest&) { return ApiResponse{}; }, 10);

    // The path is cut into segments before decoding, so an encoded slash stays inside the
    // parameter. A plain slash, as in the a/b case below, makes one segment too many and matches
    // nothing.
    auto elo = router.match("PUT", "/api/user/a%2Fb%20c/elo");
    ASSERT_TRUE(elo.route);
    EXPECT_EQ(elo.params, std::vector<std::string>{"a/b c"});
    EXPECT_EQ(router.match("PUT", "/api/user/language").route->pattern, "/api/user/language");
    EXPECT_EQ(router.match("POST", "/api/login").route->max_body, 10u);

    EXPECT_FALSE(router.match("PUT", "/api/user//elo").route);  // an empty handle
    EXPECT_FALSE(router.match("PUT", "/api/user/a/b/elo").route);
    // path_known tells a wrong method from an unknown path, so that the two can be answered
    // differently.
    auto wrong_method = router.match("GET", "/api/login");
    EXPECT_FALSE(wrong_method.route);
    EXPECT_TRUE(wrong_method.path_known);
    auto broken = router.match("PUT", "/api/user/%ZZ/elo");
    EXPECT_FALSE(broken.route);
    EXPECT_TRUE(broken.bad_encoding);
    // A trailing slash makes a different path; it is not ignored.
    EXPECT_FALSE(router.match("POST", "/api/login/").route);
}

}  // namespace
}  // namespace jorvo::server
