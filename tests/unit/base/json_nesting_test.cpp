// The nesting check that JSON from outside passes before it is parsed.

#include "base/json_nesting.h"

#include <gtest/gtest.h>

#include <string>

namespace jorvo {
namespace {

// nested(2) gives "[[1]]": depth counts the brackets added around inner, so depth 0 would leave
// inner bare.
std::string nested(int depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonNesting, ObjectsAreReadUpToTheLimitAndRefusedPastIt) {
    struct Case {
        const char* name;
        std::string text;
        bool read;
    };
    // The outer object is a level of its own. With JSON_MAX_NESTING - 1 arrays inside it the text
    // sits exactly at the limit, and one more array is refused.
    const Case cases[] = {
        {"flat", R"({"type":"move","x":3})", true},
        {"at the limit", "{\"x\":" + nested(JSON_MAX_NESTING - 1) + "}", true},
        {"one past it", "{\"x\":" + nested(JSON_MAX_NESTING) + "}", false},
        {"objects count as arrays do", R"({"a":{"b":{"c":1}}})", true},
        {"brackets in strings are text", "{\"x\":\"" + std::string(100, '[') + "\"}", true},
        {"an escaped quote keeps the string open", "{\"x\":\"\\\"" + std::string(100, '[') + "\"}",
         true},
        {"deep after a string", "{\"x\":\"]]]\",\"y\":" + nested(JSON_MAX_NESTING) + "}", false},
        {"not an object", "[1]", false},
        {"not JSON", "{\"x\":", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_bounded_object(c.text).has_value(), c.read);
    }
    // The limit is inclusive: three levels pass a limit of 3, four do not. The texts here are bare
    // arrays, which json_nesting_within accepts although parse_bounded_object refuses "[1]".
    EXPECT_TRUE(json_nesting_within(nested(3), 3));
    EXPECT_FALSE(json_nesting_within(nested(4), 3));
}

}  // namespace
}  // namespace jorvo
