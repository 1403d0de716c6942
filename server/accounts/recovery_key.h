#pragma once
// The owner's way through a reset that strangers keep busy. A six-digit code is safe only
// because the account's guesses at codes are few a day, and anyone can spend them; so every
// reset mail also carries a key of 100 random-looking bits, derived from a server secret, the
// account, the day, its e-mail address and its current password hash. Nobody can guess it, so
// it needs no guess limit and works however many codes and guesses strangers used up. It works
// on the day it was mailed and the next, and no more once the password or the address changed
// (a used key is dead). Nothing is stored: the key is derived again to check it.

#include <cstdint>
#include <string>

#include "storage/storage_types.h"

namespace jorvo::server {

inline constexpr int kRecoveryKeyChars = 20;

// The key of `user` for the day of `now` (seconds since the epoch), in groups of five letters
// and digits ("ABCDE-FGHJK-…"). Empty when `secret` is empty.
std::string recovery_key(const std::string& secret, const UserRecord& user, std::int64_t now);

// True when `typed` (letter case, blanks and hyphens aside) is the key of `user` for the day of
// `now` or the day before.
bool is_recovery_key(const std::string& secret, const UserRecord& user, const std::string& typed,
                     std::int64_t now);

// Whether `typed` has the shape of a key rather than of a code.
bool looks_like_recovery_key(const std::string& typed);

}  // namespace jorvo::server
