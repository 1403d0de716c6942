/*
 * Pins the stored form of passwords: the hash of salt and password, the making of salts, and the
 * comparison at login. Fixed digests are used because hashes already stored in a database must
 * keep matching.
 */
#include "store/password_hash.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace jorvo {
namespace {

TEST(PasswordHash, IsSha256OfSaltFollowedByPasswordInLowerHex) {
    // SHA-256("abc"), split between salt and password in different ways.
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // These three calls hash the same three bytes, so the digest depends on the joined text and
    // not on where the salt ends.
    EXPECT_EQ(hash_password("abc", ""), abc);
    EXPECT_EQ(hash_password("a", "bc"), abc);
    EXPECT_EQ(hash_password("", "abc"), abc);
    // The UTF-8 bytes of a password that is not ASCII.
    EXPECT_EQ(hash_password("salt", "碁"), hash_password("salt\xe7\xa2", "\x81"));
    EXPECT_EQ(hash_password("", "碁"),
              "ac39cac1190194c93880c56b6b8b7ed771991fc5308bd75de73155f5def4fab5");
}

TEST(PasswordHash, SaltsAreFreshThirtyTwoHexDigits) {
    const std::regex hex32("[0-9a-f]{32}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto salt = make_password_salt();
        // Stops the test here on failure, because the salt is dereferenced on the next line.
        ASSERT_TRUE(salt.has_value());
        EXPECT_TRUE(std::regex_match(*salt, hex32)) << *salt;
        seen.insert(*salt);
    }
    // A set drops duplicates, so 200 entries mean that no salt came up twice.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(PasswordHash, MatchesOnlyTheRightPasswordAndSalt) {
    const std::string hash = hash_password("00112233445566778899aabbccddeeff", "secret");
    EXPECT_TRUE(password_matches("00112233445566778899aabbccddeeff", "secret", hash));
    EXPECT_FALSE(password_matches("00112233445566778899aabbccddeeff", "Secret", hash));
    // Differs from the right salt in the last digit alone.
    EXPECT_FALSE(password_matches("00112233445566778899aabbccddeefe", "secret", hash));
    EXPECT_FALSE(password_matches("00112233445566778899aabbccddeeff", "secret", ""));
    // One digit short of the full 64: a comparison that stopped at the shorter length would accept
    // it.
    EXPECT_FALSE(
        password_matches("00112233445566778899aabbccddeeff", "secret", hash.substr(0, 63)));
}

}  // namespace
}  // namespace jorvo
