#include "net/update_record.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/json_nesting.h"

namespace jorvo::update {

namespace {

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::uint64_t> version_numbers(std::string_view version) {
    std::vector<std::uint64_t> numbers;
    std::string_view rest = trim(version);
    while (true) {
        const auto dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size()) return {0};
        numbers.push_back(value);
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return numbers;
}

bool ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<unsigned char>> from_hex(std::string_view hex, std::size_t size) {
    hex = trim(hex);
    if (hex.size() != size * 2) return std::nullopt;
    std::vector<unsigned char> bytes(size);
    std::size_t length = 0;
    if (sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length,
                       nullptr) != 0 ||
        length != size) {
        return std::nullopt;
    }
    return bytes;
}

std::string text_field(const nlohmann::json& record, const char* name) {
    auto it = record.find(name);
    return it != record.end() && it->is_string() ? std::string(trim(it->get<std::string>()))
                                                 : std::string();
}

bool is_sha256_hex(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// An archive address must come with its checksum, and both must be fit to use.
std::string check_archive(const std::string& what, const std::string& url,
                          const std::string& sha256) {
    if (url.empty()) return {};
    if (!is_https_url(url)) return what + " is not an https address";
    if (!is_sha256_hex(sha256)) return what + " has no SHA-256";
    return {};
}

}  // namespace

bool _is_newer(std::string_view remote, std::string_view current) {
    const auto a = version_numbers(remote);
    const auto b = version_numbers(current);
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

bool is_https_url(std::string_view url) {
    if (url.size() <= 8) return false;
    std::string scheme(url.substr(0, 8));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "https://";
}

OpenedRecord open_signed_record(const std::string& body, const std::string& public_key_hex) {
    OpenedRecord opened;
    if (!ensure_sodium()) {
        opened.error = "the signature library cannot start";
        return opened;
    }
    const auto key = from_hex(public_key_hex, crypto_sign_PUBLICKEYBYTES);
    if (!key) {
        opened.error = "no valid publisher key is set";
        return opened;
    }
    const auto envelope =
        json_nesting_within(body) ? nlohmann::json::parse(body, nullptr, false) : nlohmann::json();
    if (!envelope.is_object() || !envelope.contains("record") || !envelope["record"].is_string() ||
        !envelope.contains("signature") || !envelope["signature"].is_string()) {
        opened.error = "the version record is not a signed record";
        return opened;
    }
    const std::string text = envelope["record"].get<std::string>();
    const auto signature = from_hex(envelope["signature"].get<std::string>(), crypto_sign_BYTES);
    if (!signature || crypto_sign_verify_detached(
                          signature->data(), reinterpret_cast<const unsigned char*>(text.data()),
                          text.size(), key->data()) != 0) {
        opened.error = "the version record's signature does not match the publisher's key";
        return opened;
    }
    const auto record = nlohmann::json::parse(text, nullptr, false);
    if (!record.is_object()) {
        opened.error = "the signed version record is not a JSON object";
        return opened;
    }
    VersionRecord out;
    out.version = text_field(record, "version");
    out.download_url = text_field(record, "download_url");
    out.download_sha256 = text_field(record, "download_sha256");
    out.delta_from = text_field(record, "delta_from");
    out.delta_url = text_field(record, "delta_url");
    out.delta_sha256 = text_field(record, "delta_sha256");
    out.katago_version = text_field(record, "katago_version");
    out.katago_url = text_field(record, "katago_url");
    out.katago_sha256 = text_field(record, "katago_sha256");
    for (const auto& error : {check_archive("download_url", out.download_url, out.download_sha256),
                              check_archive("delta_url", out.delta_url, out.delta_sha256),
                              check_archive("katago_url", out.katago_url, out.katago_sha256)}) {
        if (!error.empty()) {
            opened.error = "the version record's " + error;
            return opened;
        }
    }
    opened.record = std::move(out);
    return opened;
}

std::string sha256_file_hex(const std::filesystem::path& file) {
    if (!ensure_sodium()) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = in.gcount();
        if (got > 0) {
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      static_cast<unsigned long long>(got));
        }
    }
    if (in.bad()) return {};
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

}  // namespace jorvo::update
