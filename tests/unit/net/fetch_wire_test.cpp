// What the client and its fetch helper say to each other: the request as arguments and the
// answer as three lines, each read back as written, and anything else refused.

#include "net/fetch_wire.h"

#include <gtest/gtest.h>

#include <sstream>

namespace jorvo::net {
namespace {

// Splits at newlines and drops them. A newline after the last line adds no empty extra one:
// "a\nb\nc" and "a\nb\nc\n" both give three lines, so the count checked below does not depend on
// how the text ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(FetchWireTest, RequestsAndAnswersComeBackAsWritten) {
    HelperRequest record;
    record.url = "https://x/v.json?t=1";
    record.options.timeout_s = 2.5;
    record.options.deadline_s = 4;
    record.options.user_agent = "JorvoGo-Updater";
    // The space checks that a value travels as one whole argument and is not split on the way.
    record.options.ca_file = "/tmp/site ca.pem";
    record.options.max_bytes = 1234;
    record.options.headers = {{"Cache-Control", "no-cache, no-store"}, {"Pragma", "no-cache"}};
    // No helper process is started: the vector built by one side goes straight into the parser of
    // the other, so a change to either side alone shows up here.
    const auto parsed = parse_helper_arguments(helper_arguments(record));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->kind, HelperRequest::Kind::Record);
    EXPECT_EQ(parsed->url, record.url);
    EXPECT_EQ(parsed->options.timeout_s, 2.5);
    EXPECT_EQ(parsed->options.deadline_s, 4);
    EXPECT_EQ(parsed->options.user_agent, record.options.user_agent);
    EXPECT_EQ(parsed->options.ca_file, record.options.ca_file);
    EXPECT_EQ(parsed->options.max_bytes, 1234u);
    EXPECT_EQ(parsed->options.headers, record.options.headers);

    // The second request sets the kind, the method and the body flag, which the first one left at
    // their defaults.
    HelperRequest post;
    post.kind = HelperRequest::Kind::Http;
    post.method = "POST";
    post.body_on_stdin = true;
    post.url = "http://127.0.0.1:8000/client-log";
    post.options.timeout_s = 5;
    post.options.headers = {{"X-Jorvo-Logfile", "jorvo_debug.log"}};
    const auto parsed_post = parse_helper_arguments(helper_arguments(post));
    ASSERT_TRUE(parsed_post.has_value());
    EXPECT_EQ(parsed_post->kind, HelperRequest::Kind::Http);
    EXPECT_EQ(parsed_post->method, "POST");
    EXPECT_TRUE(parsed_post->body_on_stdin);
    EXPECT_EQ(parsed_post->url, post.url);
    EXPECT_EQ(parsed_post->options.timeout_s, 5);
    EXPECT_EQ(parsed_post->options.headers, post.options.headers);

    HelperAnswer answer;
    answer.ok = true;
    answer.code = 200;
    answer.bytes = 256;
    // Every byte value from 0 to 255 is in the body, the newline (10) and the zero byte included.
    // Sent raw, it would break the three-line form, so the line count checked below also proves
    // that the body is encoded.
    for (int c = 0; c < 256; ++c) answer.body += static_cast<char>(c);
    answer.error = "two\nlines";
    const auto lines = lines_of(encode_helper_answer(answer));
    ASSERT_EQ(lines.size(), 3u);
    const auto decoded = decode_helper_answer(lines[0], lines[1], lines[2]);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->ok);
    EXPECT_EQ(decoded->code, 200);
    EXPECT_EQ(decoded->body, answer.body);
    EXPECT_EQ(decoded->bytes, 256u);
    // The error is the one field that does not come back exactly: its newline becomes a space,
    // since it would otherwise split the answer into a fourth line.
    EXPECT_EQ(decoded->error, "two lines");

    // A failed answer carries the FetchFailure value in the code field, where a successful one has
    // the HTTP status.
    HelperAnswer timed_out;
    timed_out.code = static_cast<long>(update::FetchFailure::Timeout);
    timed_out.error = "stalled";
    const auto result = record_result(timed_out);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->failure, update::FetchFailure::Timeout);
    EXPECT_EQ(result->error, "stalled");
}

TEST(FetchWireTest, UnknownArgumentsAndMalformedAnswersAreRefused) {
    using Args = std::vector<std::string>;
    // Refused in turn are, among others, an empty list, an address without a leading kind, a
    // timeout that is no number, an option nobody knows, an option that takes the address for its
    // value, a negative size and an option at the very end with no value.
    for (const Args& args :
         {Args{}, Args{"https://a"}, Args{"fetch", "https://a"},
          Args{"record", "--timeout", "x", "https://a"},
          Args{"record", "--bogus", "1", "https://a"}, Args{"record", "--timeout", "https://a"},
          Args{"record", "--header", "A", "https://a"},
          Args{"record", "--max-bytes", "-3", "https://a"},
          Args{"get", "--ca-file", "f", "http://a"},
          Args{"record", "--timeout", "1", "--ca-file"}}) {
        EXPECT_FALSE(parse_helper_arguments(args).has_value()) << ::testing::PrintToString(args);
    }
    struct Case {
        const char* status;
        const char* body;
    };
    // Three bytes need six digits: "616263" would be accepted as "abc", while "61626" is one digit
    // short and "6x6263" has the right length but holds a character that is no hex digit. The
    // other cases break the status line: a flag other than 0 or 1, another first word, a word too
    // many, and missing fields.
    for (const Case& c : {Case{"answer 1 200 3", "61626"}, Case{"answer 1 200 3", "6x6263"},
                          Case{"answer 2 0 0", ""}, Case{"reply 1 0 0", ""},
                          Case{"answer 1 200 0 extra", ""}, Case{"answer", ""}}) {
        EXPECT_FALSE(decode_helper_answer(c.status, "", c.body).has_value())
            << c.status << " " << c.body;
    }
    // No failure has the number 99, so the answer is refused as a whole and not cast to a
    // FetchFailure that no caller handles.
    HelperAnswer unknown;
    unknown.code = 99;
    EXPECT_FALSE(record_result(unknown).has_value());
}

}  // namespace
}  // namespace jorvo::net
