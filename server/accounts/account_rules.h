#pragma once
// What the server accepts as account data.

#include <cstddef>
#include <string>
#include <string_view>

namespace jorvo::server {

inline constexpr std::size_t kMaxHandleChars = 20;
inline constexpr std::size_t kMinPasswordChars = 4;
inline constexpr std::size_t kMaxPasswordChars = 128;
inline constexpr std::size_t kMaxEmailBytes = 254;
inline constexpr std::size_t kMaxRealNameChars = 100;
inline constexpr std::size_t kMaxRankBytes = 64;
inline constexpr double kEloFloor = 400;  // the lowest rating a player can fall to
inline constexpr double kEloCeiling = 10000;

// Number of code points of valid UTF-8 text.
std::size_t utf8_length(std::string_view text);

// Surrounding blanks (ASCII white space and the ideographic space) removed.
std::string trim_blanks(std::string_view text);

// 1 to 20 characters of valid UTF-8 without control characters and without surrounding
// blanks.
bool is_valid_handle(std::string_view handle);
// Names the clients take for robots ("AIロボ" inside, "bot_" in front, the robot accounts a
// client plays by itself) and the names log intake uses for nobody; only an administrator
// gives them out.
bool is_reserved_handle(std::string_view handle);
// At least 4 and at most 128 printable ASCII characters (codes 33 to 126).
bool is_valid_password(std::string_view password);
// One "@" with text before it and a "." in the part after it; no blanks or controls.
bool is_valid_email(std::string_view email);
bool is_valid_real_name(std::string_view name);
bool is_valid_language(std::string_view language);
// An initial rating: 0 (unrated) or within the floor and a generous ceiling.
bool is_valid_initial_elo(double elo);
bool is_valid_rank_text(std::string_view rank);

}  // namespace jorvo::server
