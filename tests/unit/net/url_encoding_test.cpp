/*
 * Checks how one string is escaped for a path segment, a query value and a form field, and how
 * pairs are joined into a form body. Each table row holds an input and the three results expected
 * for it.
 */
#include "net/url_encoding.h"

#include <gtest/gtest.h>

namespace jorvo::net {
namespace {

struct EncodingCase {
    std::string text;
    std::string path_segment;
    std::string query_value;
    std::string form;
};

TEST(UrlEncoding, EncodesEachKindOfComponent) {
    const std::vector<EncodingCase> cases = {
        {"plain-Name_1.~", "plain-Name_1.~", "plain-Name_1.~", "plain-Name_1.~"},
        {"a/b", "a%2Fb", "a/b", "a%2Fb"},
        {"two words", "two%20words", "two%20words", "two+words"},
        {"囲碁", "%E5%9B%B2%E7%A2%81", "%E5%9B%B2%E7%A2%81", "%E5%9B%B2%E7%A2%81"},
        {"a+b&c=d?e#f%", "a%2Bb%26c%3Dd%3Fe%23f%25", "a%2Bb%26c%3Dd%3Fe%23f%25",
         "a%2Bb%26c%3Dd%3Fe%23f%25"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encode_path_segment(c.text), c.path_segment);
        EXPECT_EQ(encode_query_value(c.text), c.query_value);
        EXPECT_EQ(form_encode(c.text), c.form);
    }
}

TEST(UrlEncoding, FormQueryKeepsOrderAndEncodesBothSides) {
    // An = or + inside a value must be escaped, or it would read as a separator or a space: a+b=
    // becomes a%2Bb%3D.
    EXPECT_EQ(form_query({{"handle_name", "yamada taro/2"}, {"token", "a+b="}}),
              "handle_name=yamada+taro%2F2&token=a%2Bb%3D");
    EXPECT_EQ(form_query({}), "");
}

TEST(UrlEncoding, KeepListIsHonoured) {
    // The second argument lists characters to leave as they are; without it / and : are escaped.
    EXPECT_EQ(percent_encode("a/b:c", "/:"), "a/b:c");
    EXPECT_EQ(percent_encode("a/b:c"), "a%2Fb%3Ac");
}

}  // namespace
}  // namespace jorvo::net
