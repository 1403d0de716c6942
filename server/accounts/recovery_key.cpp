/*
 * Derives a key from the server secret, the account's data and a day number with HMAC-SHA-256 and
 * writes its first 100 bits as 20 symbols. recovery_key() groups the symbols for reading;
 * is_recovery_key() derives them again for today and yesterday and compares them with the
 * cleaned-up input. Both must build the same message, so a change to its text, field order or
 * alphabet makes keys already mailed useless.
 */
#include "accounts/recovery_key.h"

#include <sodium.h>

#include <array>
#include <cctype>

namespace jorvo::server {

namespace {

// 32 symbols read alike by everyone: no 0 or O, no 1 or I.
constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Five bits give an index from 0 to 31, so the alphabet must have exactly 32 symbols.
static_assert(kAlphabet.size() == 32);

constexpr std::int64_t kDay = 24 * 3600;

std::string normalised(const std::string& typed) {
    std::string out;
    for (char c : typed) {
        if (c == '-' || c == ' ' || c == '\t') continue;
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values, which a plain char may hold.
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// The key's symbols, without grouping.
std::string key_symbols(const std::string& secret, const UserRecord& user, std::int64_t day) {
    // Fields are separated by a byte no field holds, so no two accounts or days share a text.
    const std::string message = "password reset key\n" + std::to_string(user.id) + '\n' +
                                user.handle_name + '\n' + std::to_string(day) + '\n' + user.email +
                                '\n' + user.password_hash;
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                                secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
    crypto_auth_hmacsha256_final(&state, mac.data());
    // Five bits of the MAC per symbol.
    std::string symbols;
    // The last symbol starts at bit 95 and reads bytes 11 and 12, so the access to the following
    // byte stays well inside the 32-byte MAC.
    for (int i = 0; i < kRecoveryKeyChars; ++i) {
        const int bit = i * 5;
        // Two neighbouring bytes are joined because a symbol may straddle them. For i = 1 the bits
        // 5 to 9 are wanted: bytes 0x12 0x34 give 0x1234, shifted right by 6 and masked that is 8,
        // the symbol J.
        const unsigned pair = (static_cast<unsigned>(mac[bit / 8]) << 8) | mac[bit / 8 + 1];
        symbols += kAlphabet[(pair >> (11 - bit % 8)) & 31];
    }
    sodium_memzero(mac.data(), mac.size());
    return symbols;
}

std::int64_t day_of(std::int64_t now) {
    // Rounds down for times before the epoch too: -1 gives day -1, where plain division would give
    // 0 and make day 0 two days long.
    return now >= 0 ? now / kDay : (now - kDay + 1) / kDay;
}

}  // namespace

std::string recovery_key(const std::string& secret, const UserRecord& user, std::int64_t now) {
    if (secret.empty()) return {};
    const auto symbols = key_symbols(secret, user, day_of(now));
    std::string grouped;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (i > 0 && i % 5 == 0) grouped += '-';
        grouped += symbols[i];
    }
    return grouped;
}

bool is_recovery_key(const std::string& secret, const UserRecord& user, const std::string& typed,
                     std::int64_t now) {
    if (secret.empty()) return false;
    const auto given = normalised(typed);
    // Needed before the comparison, which reads expected.size() bytes from both texts.
    if (given.size() != static_cast<std::size_t>(kRecoveryKeyChars)) return false;
    bool matches = false;
    for (const auto day : {day_of(now), day_of(now) - 1}) {
        const auto expected = key_symbols(secret, user, day);
        // Both days are compared whatever the first gives, in constant time.
        matches |= sodium_memcmp(expected.data(), given.data(), expected.size()) == 0;
    }
    return matches;
}

bool looks_like_recovery_key(const std::string& typed) {
    // A six-digit code keeps 6 characters and a full key 20, so a key with a few symbols missing
    // is still taken for a key.
    return normalised(typed).size() >= 12;
}

}  // namespace jorvo::server
