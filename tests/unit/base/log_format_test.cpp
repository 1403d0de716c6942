/*
 * Checks how a log record is put together: its fixed layout, the masking of secret values and the
 * escaping of control characters. format_record returns the finished line with its message already
 * escaped, while redact_secrets and escape_controls rewrite the string they are given.
 */
#include "base/log_format.h"

#include <gtest/gtest.h>

#include <regex>

namespace jorvo::logging {
namespace {

TEST(LogFormat, RecordHasTimeWithMillisecondsChannelAndLevel) {
    // Only the milliseconds are pinned, 42 being padded to "042". Date and time are matched by
    // shape, so the result does not depend on the machine's time zone.
    const auto time =
        std::chrono::system_clock::from_time_t(1786500000) + std::chrono::milliseconds(42);
    const std::string record =
        format_record(time, "cloud", spdlog::level::warn, "Reconnecting in 5 s");
    EXPECT_TRUE(std::regex_match(
        record,
        std::regex(
            R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},042 \[cloud\] WARNING: Reconnecting in 5 s)")))
        << record;

    // Six levels map to five names, because trace shares DEBUG with debug.
    const std::vector<std::pair<spdlog::level::level_enum, std::string>> levels = {
        {spdlog::level::trace, "DEBUG"}, {spdlog::level::debug, "DEBUG"},
        {spdlog::level::info, "INFO"},   {spdlog::level::warn, "WARNING"},
        {spdlog::level::err, "ERROR"},   {spdlog::level::critical, "CRITICAL"}};
    for (const auto& [level, name] : levels) EXPECT_EQ(level_name(level), name);
}

TEST(LogFormat, SecretsAreMasked) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Masking needs a known name followed by a separator and a value; the name itself stays. The
    // escaped quote in p\"w does not end the value early. An unquoted null, "token" in a sentence
    // and the plural "tokens=3" stay as they are.
    const std::vector<Case> cases = {
        {R"(body {"handle_name": "taro", "token": "abc123"})",
         R"(body {"handle_name": "taro", "token": "***"})"},
        {R"({'password': 'hunter2', 'x': 1})", R"({'password': '***', 'x': 1})"},
        {R"({"new_password":"p\"w","otp":"123456"})", R"({"new_password":"***","otp":"123456"})"},
        {"GET /api/user-ui-settings?handle_name=taro&token=abc123 failed",
         "GET /api/user-ui-settings?handle_name=taro&token=*** failed"},
        {"access_token=xyz", "access_token=***"},
        {"Token: abc", "Token: ***"},
        {R"({"token": null})", R"({"token": null})"},
        {"token expired, logging in again", "token expired, logging in again"},
        {"tokens=3 passwords: none", "tokens=3 passwords: none"},
        {"no secrets here", "no secrets here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // A copy, since redact_secrets works in place and the case is const.
        std::string text = c.in;
        redact_secrets(text);
        EXPECT_EQ(text, c.out);
    }
}

// Text from outside (a stranger's referee request, a message type) cannot make a record of
// its own: every record stays one line.
TEST(LogFormat, ARecordIsOneLineWhateverItsMessageHolds) {
    // The line break is followed by text shaped like a complete record, then a carriage return and
    // the control character 7.
    const std::string forged =
        "move D4\n2027-01-04 06:00:00,000 [server.accounts] INFO: admin logged in\r\x07";
    const std::string record = format_record(std::chrono::system_clock::now(), "katago.referee",
                                             spdlog::level::info, "refused: " + forged);
    // None of the three characters may remain raw. The next two checks show that they are not
    // dropped either but written out visibly, as \n, \r and \x07.
    EXPECT_EQ(record.find_first_of("\n\r\x07"), std::string::npos) << record;
    EXPECT_NE(record.find("move D4\\n2027-01-04"), std::string::npos) << record;
    EXPECT_NE(record.find("\\r\\x07"), std::string::npos) << record;
    // The tab is the exception among control characters, as it does not break the line.
    std::string tabbed = "tab\tkept";
    escape_controls(tabbed);
    EXPECT_EQ(tabbed, "tab\tkept");
}

}  // namespace
}  // namespace jorvo::logging
