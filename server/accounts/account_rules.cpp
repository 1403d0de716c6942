/*
 * Decides whether the text and numbers offered for an account are acceptable, without touching
 * storage. Text that may hold any script is first checked as UTF-8, because counting code points
 * only makes sense on well-formed input. Only trim_blanks alters text; the validators judge what
 * they are given, so a caller that tolerates surrounding blanks trims first, as register_account
 * does.
 */
#include "accounts/account_rules.h"

#include <cctype>
#include <cmath>

#include "core/robot_handles.h"
#include "http/url.h"

namespace jorvo::server {

namespace {

// Reading the bytes as unsigned matters: as signed char, the bytes of non-ASCII characters would
// be negative and pass for control codes.
bool has_control(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

}  // namespace

std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text) {
        // Skips continuation bytes, which have the form 10xxxxxx, so the three bytes of "ロ" count
        // as one.
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

std::string trim_blanks(std::string_view text) {
    // Returns the size in bytes of one leading blank, or 0 to end the loop below. Removing one at
    // a time copes with mixed runs, and text made only of blanks ends up empty.
    auto is_blank_at_front = [&](std::string_view t) -> std::size_t {
        if (t.empty()) return 0;
        const unsigned char c = static_cast<unsigned char>(t.front());
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
        if (t.substr(0, kIdeographicSpace.size()) == kIdeographicSpace) {
            return kIdeographicSpace.size();
        }
        return 0;
    };
    auto is_blank_at_back = [&](std::string_view t) -> std::size_t {
        if (t.empty()) return 0;
        const unsigned char c = static_cast<unsigned char>(t.back());
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
        // Without the size test the subtraction would wrap around on shorter text and substr would
        // throw.
        if (t.size() >= kIdeographicSpace.size() &&
            t.substr(t.size() - kIdeographicSpace.size()) == kIdeographicSpace) {
            return kIdeographicSpace.size();
        }
        return 0;
    };
    while (auto n = is_blank_at_front(text)) text.remove_prefix(n);
    while (auto n = is_blank_at_back(text)) text.remove_suffix(n);
    return std::string(text);
}

bool is_valid_handle(std::string_view handle) {
    if (handle.empty() || !is_valid_utf8(handle) || has_control(handle)) return false;
    if (trim_blanks(handle) != handle) return false;
    return utf8_length(handle) <= kMaxHandleChars;
}

// Only the "bot_" prefix ignores case, so "BOT_x" is reserved too; the other names are compared
// exactly.
bool is_reserved_handle(std::string_view handle) {
    if (handle.find("AIロボ") != std::string_view::npos) return true;
    if (handle.size() >= 4) {
        std::string front(handle.substr(0, 4));
        for (auto& c : front) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (front == "bot_") return true;
    }
    for (const char* robot : LOGIN_BOT_HANDLES) {
        if (handle == robot) return true;
    }
    return handle == "anon" || handle == "anonymous";
}

bool is_valid_password(std::string_view password) {
    // Sizes in bytes serve as character counts here, since the loop admits only ASCII.
    if (password.size() < kMinPasswordChars || password.size() > kMaxPasswordChars) return false;
    for (unsigned char c : password) {
        if (c < 33 || c > 126) return false;
    }
    return true;
}

bool is_valid_email(std::string_view email) {
    if (email.size() < 3 || email.size() > kMaxEmailBytes || !is_valid_utf8(email)) return false;
    for (unsigned char c : email) {
        if (c <= 0x20 || c == 0x7F) return false;
    }
    const auto at = email.rfind('@');
    // The first and the last "@" must be the same one, so "a@b@c" is refused.
    if (at == std::string_view::npos || at == 0 || email.find('@') != at) return false;
    const auto domain = email.substr(at + 1);
    const auto dot = domain.find('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size();
}

bool is_valid_real_name(std::string_view name) {
    return !name.empty() && is_valid_utf8(name) && !has_control(name) &&
           utf8_length(name) <= kMaxRealNameChars;
}

bool is_valid_language(std::string_view language) {
    return language == "ja" || language == "en" || language == "zh" || language == "ko";
}

bool is_valid_initial_elo(double elo) {
    // 0, 400 and 10000 pass, while 399 is refused.
    return std::isfinite(elo) && (elo == 0 || (elo >= kEloFloor && elo <= kEloCeiling));
}

bool is_valid_rank_text(std::string_view rank) {
    // An empty rank is accepted.
    return rank.size() <= kMaxRankBytes && is_valid_utf8(rank) && !has_control(rank);
}

}  // namespace jorvo::server
