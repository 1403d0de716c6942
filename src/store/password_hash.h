#pragma once
// Salted SHA-256 password hashes in the form older database files already hold: the salt is
// 16 random bytes as 32 lower-case hex digits, the hash the 64 lower-case hex digits of
// SHA-256 over the UTF-8 bytes of salt followed by password.

#include <optional>
#include <string>
#include <string_view>

namespace jorvo {

// A fresh salt from the operating system's secure random source; nullopt when none could be
// drawn (never a predictable one).
std::optional<std::string> make_password_salt();

std::string hash_password(std::string_view salt, std::string_view password);

// Compares in constant time, so the time taken does not reveal how much of a hash matched.
bool password_matches(std::string_view salt, std::string_view password,
                      std::string_view stored_hash);

}  // namespace jorvo
