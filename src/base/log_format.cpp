/*
 * Turns a log message into one line of text with secrets masked and control characters escaped.
 * RecordFormatter is the spdlog entry point and delegates to format_record, which copies the
 * message, masks it, escapes it and puts time, channel and level in front. Masking works word by
 * word: a word that names a secret makes the scanner look for a separator and a value behind it.
 * The functions share no mutable state.
 */
#include "base/log_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>

namespace jorvo::logging {

namespace {

constexpr std::array<std::string_view, 2> SECRET_WORDS = {"token", "password"};

bool is_word_char(char c) {
    // The cast matters because isalnum is undefined for negative char values, which UTF-8 bytes
    // can be.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// From `pos` (just after a key naming a secret): skips a closing quote, blanks and ':' or '=',
// then masks the value. Returns where scanning goes on.
std::size_t mask_value_after(std::string& text, std::size_t pos) {
    std::size_t i = pos;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
    while (i < text.size() && text[i] == ' ') ++i;
    // Without a separator the word was ordinary prose, as in "token expired", so scanning resumes
    // right after it.
    if (i >= text.size() || (text[i] != ':' && text[i] != '=')) return pos;
    ++i;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) return i;
    if (text[i] == '"' || text[i] == '\'') {
        const char quote = text[i];
        std::size_t end = i + 1;
        while (end < text.size() && text[end] != quote) end += text[end] == '\\' ? 2 : 1;
        // An unterminated quote, or a backslash as the last character, can carry end past the
        // text.
        end = std::min(end, text.size());
        text.replace(i + 1, end - i - 1, "***");
        // Skips the opening quote, three stars and the closing quote. In "token": "abc" the
        // value's quote is at 9, so scanning goes on at 14.
        return i + 5;
    }
    if (text.compare(i, 4, "null") == 0 || text.compare(i, 4, "None") == 0) return i + 4;
    std::size_t end = i;
    // A bare value runs to a blank or delimiter, so token=abc&x=1 becomes token=***&x=1.
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
           std::string_view("&,;}])\"'").find(text[end]) == std::string_view::npos) {
        ++end;
    }
    if (end == i) return i;
    text.replace(i, end - i, "***");
    return i + 3;
}

}  // namespace

std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
        case spdlog::level::debug:
            return "DEBUG";
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::warn:
            return "WARNING";
        case spdlog::level::err:
            return "ERROR";
        default:
            return "CRITICAL";
    }
}

void redact_secrets(std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_word_char(text[i]) || (i > 0 && is_word_char(text[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_word_char(text[end])) ++end;
        const std::string_view word(text.data() + i, end - i);
        const bool secret = std::any_of(SECRET_WORDS.begin(), SECRET_WORDS.end(), [&](auto s) {
            if (word.size() < s.size()) return false;
            // The key itself or a key ending in it (access_token, new_password).
            const std::string_view tail = word.substr(word.size() - s.size());
            // For access_token the tail starts at 7 and index 6 is '_', so it matches; mytoken has
            // 'y' before the tail and does not.
            const bool joined = word.size() == s.size() ||
                                word[word.size() - s.size() - 1] == '_' ||
                                word[word.size() - s.size() - 1] == '-';
            return joined && equals_ignoring_case(tail, s);
        });
        // The word is a view into text, so the decision must be made before masking edits the
        // buffer.
        i = secret ? std::max(end, mask_value_after(text, end)) : end;
    }
}

void escape_controls(std::string& text) {
    // Taking the byte as unsigned keeps UTF-8 bytes from 0x80 up as plain text.
    const auto plain = [](unsigned char c) { return c >= 0x20 || c == '\t'; };
    if (std::all_of(text.begin(), text.end(), plain)) return;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 16);
    for (const unsigned char c : text) {
        if (plain(c)) {
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += "\\x";
            // High half first, then low: 0x1b gives \x1b.
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    text = std::move(out);
}

std::string format_record(std::chrono::system_clock::time_point time, std::string_view channel,
                          spdlog::level::level_enum level, std::string_view message) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() %
        1000;
    char stamp[40];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ",%03d", static_cast<int>(millis < 0 ? 0 : millis));

    std::string body(message);
    // Masking must precede escaping: a real line break ends a bare value, but once written as \n
    // it would count as part of the value and the text after it would be masked too.
    redact_secrets(body);
    escape_controls(body);
    std::string record;
    // The spare 24 covers the fraction (4), brackets, colon and blanks (6) and the longest level
    // name (8).
    record.reserve(length + channel.size() + body.size() + 24);
    record.append(stamp, length).append(fraction).append(" [").append(channel).append("] ");
    record.append(level_name(level)).append(": ").append(body);
    return record;
}

void RecordFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    const std::string record =
        format_record(msg.time, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                      msg.level, std::string_view(msg.payload.data(), msg.payload.size()));
    dest.append(record.data(), record.data() + record.size());
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> RecordFormatter::clone() const {
    return std::make_unique<RecordFormatter>();
}

}  // namespace jorvo::logging
