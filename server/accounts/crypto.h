#pragma once
// The few cryptographic operations of the accounts, all from libsodium: password hashing with
// argon2id, random tokens and codes, and hashes under which tokens and codes are stored.

#include <optional>
#include <string>
#include <string_view>

namespace jorvo::server {

// Initialises libsodium once; false when it cannot (nothing here may be used then).
bool crypto_ready();

// argon2id in libsodium's self-describing string form; nothing when hashing fails (out of
// memory).
std::optional<std::string> hash_password(std::string_view password);
bool verify_password(const std::string& stored_hash, std::string_view password);
bool password_needs_rehash(const std::string& stored_hash);
// A hash of no one's password: unknown handles are checked against it so that their refusal
// takes as long as a wrong password's and does not tell which handles exist.
const std::string& decoy_password_hash();

// `bytes` random bytes as lower-case hex.
std::string random_hex(std::size_t bytes);
// A code of `digits` decimal digits, uniformly drawn.
std::string random_digits(int digits);

// SHA-256 of `salt` followed by `text`, as lower-case hex.
std::string sha256_hex(std::string_view text, std::string_view salt = {});

// Comparison whose time does not depend on where the texts differ.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace jorvo::server
