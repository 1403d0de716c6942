/*
 * Seals the messages that processes send each other and opens them again. WireSeal puts a number,
 * a time and a MAC in front of a payload; its open() takes the text apart and computes the MAC
 * anew with the same key. WireSeals adds what one process must remember: the counter for what it
 * sends and the last number heard from each sender. A receiver calls open() first and fresh()
 * after, because fresh() needs the number and time that open() has checked.
 */
#include "cluster/wire_seal.h"

#include <sodium.h>

#include <charconv>
#include <cstdlib>

namespace jorvo::server::cluster {

namespace {

// The next line of `text` from `at` (without its break), moving `at` past it.
std::optional<std::string_view> next_line(std::string_view text, std::size_t& at) {
    const auto end = text.find('\n', at);
    // A last line without a break counts as missing, so a text cut off inside the head does not
    // open.
    if (end == std::string_view::npos) return std::nullopt;
    const auto line = text.substr(at, end - at);
    at = end + 1;
    return line;
}

template <typename Number>
std::optional<Number> number_of(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12x" stops at the x and is refused, as is an empty text.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

WireSeal::WireSeal(std::string_view secret) {
    // The secret may be any text: its hash is the key.
    crypto_hash_sha256(key_, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
}

std::string WireSeal::mac(std::string_view signed_part) const {
    unsigned char digest[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(digest, reinterpret_cast<const unsigned char*>(signed_part.data()),
                           signed_part.size(), key_);
    // The 32 bytes become 64 hex digits; the extra place holds the terminating zero, which the
    // returned string leaves out.
    char hex[crypto_auth_hmacsha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(hex, sizeof hex - 1);
}

std::string WireSeal::seal(std::uint64_t sequence, std::int64_t time_ms,
                           std::string_view payload) const {
    std::string head = std::to_string(sequence) + '\n' + std::to_string(time_ms) + '\n';
    std::string signed_part = head;
    signed_part.append(payload);
    std::string out = std::move(head);
    out += mac(signed_part);
    out += '\n';
    out.append(payload);
    return out;
}

std::optional<WireSeal::Opened> WireSeal::open(std::string_view sealed) const {
    std::size_t at = 0;
    const auto sequence_text = next_line(sealed, at);
    const auto time_text = sequence_text ? next_line(sealed, at) : std::nullopt;
    const std::size_t head_size = at;
    const auto mac_text = time_text ? next_line(sealed, at) : std::nullopt;
    // The comparison below reads as many bytes as the expected MAC has, so the length must be
    // settled here.
    if (!mac_text || mac_text->size() != crypto_auth_hmacsha256_BYTES * 2) return std::nullopt;
    const auto sequence = number_of<std::uint64_t>(*sequence_text);
    const auto time_ms = number_of<std::int64_t>(*time_text);
    if (!sequence || !time_ms) return std::nullopt;
    // Only the first three breaks divide the text, so a payload may be empty or hold breaks of its
    // own.
    const auto payload = sealed.substr(at);
    // The head goes into the MAC exactly as it came, both breaks included, not rebuilt from the
    // parsed numbers.
    std::string signed_part(sealed.substr(0, head_size));
    signed_part.append(payload);
    const std::string expected = mac(signed_part);
    // In constant time: how much of a MAC matches says nothing to whoever tries.
    if (sodium_memcmp(expected.data(), mac_text->data(), expected.size()) != 0) {
        return std::nullopt;
    }
    return Opened{*sequence, *time_ms, std::string(payload)};
}

std::string WireSeals::seal(std::string_view payload) {
    std::lock_guard lock(mutex_);
    return seal_.seal(++sequence_, now_ms(), payload);
}

bool WireSeals::fresh(const std::string& sender, const WireSeal::Opened& opened) {
    const auto life =
        std::chrono::duration_cast<std::chrono::milliseconds>(kSealedMessageLife).count();
    // Checked before heard_ is touched, so an outdated message leaves no trace there. A time
    // exactly 60000 ms off, either way, still passes.
    if (std::llabs(now_ms() - opened.time_ms) > life) return false;
    std::lock_guard lock(mutex_);
    auto& last = heard_[sender];
    // An unheard sender starts at 0 and seal() counts from 1, so a first message passes. Gaps are
    // fine, but after 5 a late 4 is refused just like a second 5.
    if (opened.sequence <= last) return false;
    last = opened.sequence;
    return true;
}

}  // namespace jorvo::server::cluster
