// Reading request bodies and shaping answers.

#include "api/json_body.h"

#include <gtest/gtest.h>

#include <regex>

namespace jorvo::server {
namespace {

TEST(JsonBody, OnlyShallowObjectsAreTaken) {
    // Brackets inside a string are text and need no partner.
    EXPECT_TRUE(parse_json_object(R"({"a": [1, {"b": "[[[[["}]})"));
    EXPECT_FALSE(parse_json_object("[1]"));
    EXPECT_FALSE(parse_json_object("\"text\""));
    EXPECT_FALSE(parse_json_object("{"));
    EXPECT_FALSE(parse_json_object(""));
    EXPECT_FALSE(parse_json_object("{\"a\": \"\xff\"}"));
    // With the outer object this nests 41 levels and is refused; the one below nests 21 and
    // passes, so the limit lies between them.
    const std::string deep = "{\"a\": " + std::string(40, '[') + std::string(40, ']') + "}";
    EXPECT_FALSE(parse_json_object(deep));
    const std::string fine = "{\"a\": " + std::string(20, '[') + std::string(20, ']') + "}";
    EXPECT_TRUE(parse_json_object(fine));
}

// A reader goes on after a mistake and keeps the first problem, so a handler can read all its
// fields and check ok() once at the end.
TEST(JsonBody, ReaderNamesTheFirstProblem) {
    const auto body = *parse_json_object(
        R"({"s": "x", "n": 1.5, "i": 3, "f": 3.0, "b": true, "null": null, "o": {}})");
    BodyReader ok(body);
    EXPECT_EQ(ok.text("s"), "x");
    EXPECT_EQ(ok.number("n"), 1.5);
    EXPECT_EQ(ok.integer("i"), 3);
    // 3.0 has no fraction and counts as an integer, while 1.5 further down does not.
    EXPECT_EQ(ok.integer("f"), 3);
    EXPECT_EQ(ok.flag("b", false), true);
    EXPECT_EQ(ok.flag("absent", true), true);
    // A null reads like an absent field and is no problem for the reader.
    EXPECT_EQ(ok.optional_text("null"), std::nullopt);
    EXPECT_NE(ok.object("o"), nullptr);
    EXPECT_TRUE(ok.ok());

    BodyReader bad(body);
    bad.text("n");
    bad.number("s");
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.problem(), "field n must be a string");
    // This needs a reader of its own, since the one above already holds a problem.
    BodyReader fraction(body);
    EXPECT_FALSE(fraction.integer("n"));
    EXPECT_FALSE(fraction.ok());
}

TEST(JsonBody, OutcomesBecomeAnswers) {
    auto done = outcome_response(Outcome::done({{"token", "t"}}));
    EXPECT_EQ(done.status, 200u);
    EXPECT_EQ(nlohmann::json::parse(done.body),
              (nlohmann::json{{"success", true}, {"token", "t"}}));
    // A refusal is still status 200 and shows in the success field; 500 is left for a failure of
    // the server.
    auto refused = outcome_response(Outcome::refused("だめ"));
    EXPECT_EQ(refused.status, 200u);
    // Comparing the raw text works because nlohmann::json keeps its keys sorted, so "message"
    // comes before "success".
    EXPECT_EQ(refused.body, R"({"message":"だめ","success":false})");  // UTF-8 kept
    EXPECT_EQ(outcome_response(Outcome::failed()).status, 500u);
}

// Hours and offset depend on the time zone of the machine, so the test checks the form and not a
// fixed text.
TEST(JsonBody, TimesAreIsoWithTheirZone) {
    const auto text = iso_local_time(1786500000);
    EXPECT_TRUE(
        std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2})")))
        << text;
}

}  // namespace
}  // namespace jorvo::server
