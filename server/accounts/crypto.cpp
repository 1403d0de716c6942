/*
 * Wraps libsodium's password hashing, random generator, SHA-256 and comparison for callers that
 * work with standard strings. Binary results leave as hex through one helper, and the library is
 * initialised on first use by whichever function needs it first.
 */
#include "accounts/crypto.h"

#include <sodium.h>

#include <vector>

namespace jorvo::server {

namespace {

std::string to_hex(const unsigned char* data, std::size_t size) {
    // sodium_bin2hex also writes a terminating NUL: 16 bytes need 33 characters, and dropping the
    // last leaves 32.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

}  // namespace

bool crypto_ready() {
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // a failure. The static runs it once even when threads race here.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::string> hash_password(std::string_view password) {
    if (!crypto_ready()) return std::nullopt;
    char out[crypto_pwhash_STRBYTES];
    // The resulting string carries its own salt and cost limits, so verification needs nothing
    // else stored. The limits must match those in password_needs_rehash, or fresh hashes would
    // count as outdated.
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return std::nullopt;
    }
    return std::string(out);
}

bool verify_password(const std::string& stored_hash, std::string_view password) {
    if (!crypto_ready() || stored_hash.empty()) return false;
    return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

bool password_needs_rehash(const std::string& stored_hash) {
    return crypto_pwhash_str_needs_rehash(stored_hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
}

const std::string& decoy_password_hash() {
    // Computed on the first call and kept for the life of the process, so only that call pays for
    // the hashing.
    static const std::string hash = hash_password(random_hex(16)).value_or("");
    return hash;
}

std::string random_hex(std::size_t bytes) {
    crypto_ready();
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    return to_hex(buffer.data(), buffer.size());
}

std::string random_digits(int digits) {
    crypto_ready();
    std::string code;
    // randombytes_uniform avoids the bias of a plain remainder. Digits are appended as text, so a
    // code such as 004217 keeps its leading zeros.
    for (int i = 0; i < digits; ++i)
        code.push_back(static_cast<char>('0' + randombytes_uniform(10)));
    return code;
}

std::string sha256_hex(std::string_view text, std::string_view salt) {
    crypto_ready();
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // The salt goes in first; swapping the two updates would change every salted digest, and
    // stored ones would no longer match.
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(salt.data()),
                              salt.size());
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                              text.size());
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return to_hex(digest, sizeof digest);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    // sodium_memcmp reads the same number of bytes from both sides, so the lengths must agree
    // first.
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace jorvo::server
