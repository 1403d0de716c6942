/*
 * Creates salts, hashes passwords and checks them with OpenSSL. The salt goes into the digest as
 * its hex text, not as raw bytes, and it must be kept beside the hash because password_matches
 * computes the hash again from it.
 */
#include "store/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

namespace jorvo {

namespace {

constexpr std::size_t SALT_BYTES = 16;

std::string to_lower_hex(const unsigned char* bytes, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

}  // namespace

std::optional<std::string> make_password_salt() {
    std::array<unsigned char, SALT_BYTES> bytes{};
    // Without this check a failed draw would leave the zero-filled array as the salt.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
    return to_lower_hex(bytes.data(), bytes.size());
}

std::string hash_password(std::string_view salt, std::string_view password) {
    std::string input;
    input.reserve(salt.size() + password.size());
    input.append(salt);
    input.append(password);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
        1) {
        // An empty string signals failure, as a real hash is never empty.
        return {};
    }
    return to_lower_hex(digest.data(), length);
}

bool password_matches(std::string_view salt, std::string_view password,
                      std::string_view stored_hash) {
    const std::string computed = hash_password(salt, password);
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must agree
    // first. The empty check stops a failed digest from matching an empty stored hash.
    if (computed.empty() || computed.size() != stored_hash.size()) return false;
    return CRYPTO_memcmp(computed.data(), stored_hash.data(), computed.size()) == 0;
}

}  // namespace jorvo
