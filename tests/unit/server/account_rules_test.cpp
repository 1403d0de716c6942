// What the server accepts as account data, and how it slows down guessing.

#include "accounts/account_rules.h"

#include <gtest/gtest.h>

#include "accounts/crypto.h"
#include "accounts/login_throttle.h"

namespace jorvo::server {
namespace {

// Length is counted in characters, not bytes: the twenty Japanese characters below take 60 bytes
// of UTF-8 and pass, while one more character is refused.
TEST(AccountRules, Handles) {
    EXPECT_TRUE(is_valid_handle("a"));
    EXPECT_TRUE(is_valid_handle("二十文字のハンドルネームをここに書いてみ"));  // 20
    EXPECT_FALSE(is_valid_handle("二十一文字のハンドルネームをここに書いてみ"));
    // A slash is legal in a handle, so code that puts handles into paths or folder names has to
    // encode it.
    EXPECT_TRUE(is_valid_handle("with/slash"));
    EXPECT_FALSE(is_valid_handle(""));
    EXPECT_FALSE(is_valid_handle(" padded"));
    EXPECT_FALSE(is_valid_handle("padded\xE3\x80\x80"));  // ideographic space
    EXPECT_FALSE(is_valid_handle("tab\there"));
    // The byte 0xFF never occurs in UTF-8, so this covers handles that are not valid text.
    EXPECT_FALSE(is_valid_handle("bad\xff"));
    // Trimming works on both ends and knows the three-byte ideographic space as well as the ASCII
    // blank and the tab.
    EXPECT_EQ(trim_blanks("\xE3\x80\x80 名前\t"), "名前");

    EXPECT_TRUE(is_reserved_handle("AIロボ1号"));
    EXPECT_TRUE(is_reserved_handle("BOT_x"));
    EXPECT_TRUE(is_reserved_handle("anonymous"));
    // The letters "bot" inside a word do not reserve a handle; searching for them anywhere would
    // refuse this one.
    EXPECT_FALSE(is_reserved_handle("robot fan"));
    // The robot accounts a client plays by itself, by their exact handles only.
    for (const char* robot : {"kata", "gnu", "leela", "カタゴロボ", "ジョルボロボ"}) {
        EXPECT_TRUE(is_reserved_handle(robot)) << robot;
    }
    // A prefix match would catch "katana" and a match that ignores case would catch "Kata"; both
    // must stay free for people.
    EXPECT_FALSE(is_reserved_handle("katana"));
    EXPECT_FALSE(is_reserved_handle("Kata"));
}

// Passwords are printable ASCII without blanks, at least four characters long. The "!" and "~"
// accepted below are the two ends of that range.
TEST(AccountRules, PasswordsAndAddresses) {
    EXPECT_TRUE(is_valid_password("abcd"));
    EXPECT_TRUE(is_valid_password("!~{}"));
    EXPECT_FALSE(is_valid_password("abc"));
    EXPECT_FALSE(is_valid_password("ab cd"));
    EXPECT_FALSE(is_valid_password("パスワード"));
    EXPECT_FALSE(is_valid_password(std::string(129, 'a')));

    EXPECT_TRUE(is_valid_email("a@b.cd"));
    EXPECT_TRUE(is_valid_email("first.last@mail.example.co.jp"));
    EXPECT_FALSE(is_valid_email("a@b"));
    EXPECT_FALSE(is_valid_email("a@.cd"));
    EXPECT_FALSE(is_valid_email("a@b."));
    EXPECT_FALSE(is_valid_email("@b.cd"));
    EXPECT_FALSE(is_valid_email("a@b@c.de"));
    EXPECT_FALSE(is_valid_email("a b@c.de"));
    // A line break inside an address could begin a new header in a mail sent to it, so it must not
    // pass.
    EXPECT_FALSE(is_valid_email("a@c.de\r\nBcc: x@y.z"));

    // Zero is accepted although 100 is not, so a single lower bound cannot express the rule.
    EXPECT_TRUE(is_valid_initial_elo(0));
    EXPECT_TRUE(is_valid_initial_elo(1950));
    EXPECT_FALSE(is_valid_initial_elo(100));
    EXPECT_FALSE(is_valid_initial_elo(1e9));
}

TEST(Crypto, PasswordHashesAndCodes) {
    ASSERT_TRUE(crypto_ready());
    // The result is optional, so hashing can fail and callers must check before they use the text.
    auto hash = hash_password("secret1");
    ASSERT_TRUE(hash);
    // Searching backwards from position 0 can match nowhere but at the start, which makes this a
    // prefix test.
    EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(verify_password(*hash, "secret1"));
    EXPECT_FALSE(verify_password(*hash, "secret2"));
    // An empty stored hash matches no password, rather than counting as an account without one.
    EXPECT_FALSE(verify_password("", "secret1"));
    EXPECT_NE(*hash, hash_password("secret1"));  // salted

    // Each random byte becomes two hex digits, so 32 bytes give 64 characters.
    EXPECT_EQ(random_hex(32).size(), 64u);
    EXPECT_NE(random_hex(32), random_hex(32));
    // The code is text, not a number, so leading zeros survive and the length stays at six.
    const auto code = random_digits(6);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(code.size(), 6u);
    EXPECT_NE(sha256_hex("123456", "salt-a"), sha256_hex("123456", "salt-b"));
}

// The first policy counts failures for a handle and address together, the second for an address
// alone. The second is raised to 20 here so that the waits seen below come from the first.
TEST(LoginThrottle, WaitsAfterFiveFailuresDoublingForThatHandleFromThatAddress) {
    ThrottlePolicy per_address;
    per_address.free_failures = 20;
    LoginThrottle throttle(ThrottlePolicy{}, per_address);
    // Callers pass the time in, so the test moves the clock without sleeping.
    const auto start = LoginThrottle::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 4; ++i) throttle.record_failure("alice", "10.0.0.1", start);
    EXPECT_EQ(throttle.wait_seconds("alice", "10.0.0.1", start), 0);
    // The fifth failure in a row is the first to cost a wait, of 15 seconds.
    throttle.record_failure("alice", "10.0.0.1", start);
    EXPECT_EQ(throttle.wait_seconds("alice", "10.0.0.1", start), 15);
    // The guesser's failures do not keep the owner out elsewhere, nor others out there.
    EXPECT_EQ(throttle.wait_seconds("alice", "10.0.0.2", start), 0);
    EXPECT_EQ(throttle.wait_seconds("bob", "10.0.0.1", start), 0);

    // 16 seconds outlast the wait of 15 but do not clear the count: the next failure is the sixth
    // and doubles the wait to 30 instead of starting over.
    const auto later = start + std::chrono::seconds(16);
    EXPECT_EQ(throttle.wait_seconds("alice", "10.0.0.1", later), 0);
    throttle.record_failure("alice", "10.0.0.1", later);
    EXPECT_EQ(throttle.wait_seconds("alice", "10.0.0.1", later), 30);

    // The time is still the moment of the sixth failure, so the wait can drop from 30 to 0 through
    // the success alone.
    throttle.record_success("alice", "10.0.0.1");
    EXPECT_EQ(throttle.wait_seconds("alice", "10.0.0.1", later), 0);
}

// The handles differ, so each has a single failure to its name. The three add up to the address
// limit of 3 because the store counts the first 64 bits of an IPv6 address.
TEST(LoginThrottle, AnIpv6NetworkCountsAsOneAddress) {
    ThrottlePolicy per_address;
    per_address.free_failures = 3;
    LoginThrottle throttle(ThrottlePolicy{}, per_address);
    const auto now = LoginThrottle::Clock::time_point{} + std::chrono::hours(1);
    // Each guess from another address of the same /64 network.
    for (int i = 1; i <= 3; ++i) {
        throttle.record_failure("user" + std::to_string(i), "2001:db8:1:2::" + std::to_string(i),
                                now);
    }
    EXPECT_GT(throttle.wait_seconds("fresh", "2001:db8:1:2:ffff::9", now), 0);
    // The fourth group is 3 instead of 2, which makes it another /64 with no failures.
    EXPECT_EQ(throttle.wait_seconds("fresh", "2001:db8:1:3::1", now), 0);
    EXPECT_EQ(throttle.wait_seconds("fresh", "::ffff:10.1.2.3", now), 0);
}

TEST(LoginThrottle, AnAddressGuessingManyHandlesIsSlowedToo) {
    ThrottlePolicy per_address;
    per_address.free_failures = 20;
    LoginThrottle throttle(ThrottlePolicy{}, per_address);
    const auto now = LoginThrottle::Clock::time_point{} + std::chrono::hours(1);
    // One failure for each handle stays below the limit for a handle, so the wait that follows
    // comes from the address count reaching 20.
    for (int i = 0; i < 20; ++i)
        throttle.record_failure("user" + std::to_string(i), "6.6.6.6", now);
    EXPECT_GT(throttle.wait_seconds("fresh", "6.6.6.6", now), 0);
    EXPECT_EQ(throttle.wait_seconds("fresh", "7.7.7.7", now), 0);
    // After an hour of quiet the run is forgotten.
    const auto much_later = now + std::chrono::hours(2);
    // Had the earlier twenty still counted, this would be the twenty-first and cost a wait.
    throttle.record_failure("fresh", "6.6.6.6", much_later);
    EXPECT_EQ(throttle.wait_seconds("fresh", "6.6.6.6", much_later), 0);
}

}  // namespace
}  // namespace jorvo::server
