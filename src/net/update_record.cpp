/*
 * Decides whether a version record may be believed, and supplies the version comparison and file
 * digest that go with it. open_signed_record works in a fixed order: key, envelope, signature,
 * then the fields of the signed text, its environment and its period. The first check that fails
 * ends the run with a problem and a log text, leaving the record unset. The field helpers turn a
 * missing or wrongly typed value into an empty one, which the later checks then judge.
 */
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

// The result is a view into the caller's buffer and must not outlive it. The cast to unsigned char
// is needed because std::isspace is undefined for negative values, which a UTF-8 byte can be in a
// signed char.
std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::uint64_t> version_numbers(std::string_view version) {
    std::vector<std::uint64_t> numbers;
    // Blanks are dropped around the whole version only: " 1.2 " gives {1, 2}, but "1. 2" gives
    // {0}, since from_chars skips no blanks.
    std::string_view rest = trim(version);
    while (true) {
        const auto dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // from_chars stops quietly at the first non-digit, so the end of the piece must have been
        // reached: "1.2b" gives {0}, as do "", "1..2" and a number too large for 64 bits.
        if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size()) return {0};
        numbers.push_back(value);
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return numbers;
}

bool ensure_sodium() {
    // sodium_init returns 1 when the library is already running, so 0 and 1 both mean ready. The
    // static makes the call once, even with several threads, and a failure is remembered for the
    // life of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<unsigned char>> from_hex(std::string_view hex, std::size_t size) {
    hex = trim(hex);
    // Two digits make one byte, so a 32-byte key needs exactly 64 digits after trimming. This also
    // ensures that the decoder's output fits the buffer.
    if (hex.size() != size * 2) return std::nullopt;
    std::vector<unsigned char> bytes(size);
    std::size_t length = 0;
    // With no ignored characters and no end pointer given, sodium_hex2bin fails on any character
    // that is not a hex digit instead of stopping there.
    if (sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length,
                       nullptr) != 0 ||
        length != size) {
        return std::nullopt;
    }
    return bytes;
}

std::string text_field(const nlohmann::json& record, const char* name) {
    auto it = record.find(name);
    // A value of another type reads like a missing one. The trimmed view points into the temporary
    // string from get, so it is copied into a new string before that temporary ends.
    return it != record.end() && it->is_string() ? std::string(trim(it->get<std::string>()))
                                                 : std::string();
}

// A whole non-negative number of the record, or nothing.
std::optional<double> number_field(const nlohmann::json& record, const std::string& name) {
    auto it = record.find(name);
    // The parser marks only non-negative integers as unsigned, so -5, 1.5 and "7" all give
    // nothing.
    if (it == record.end() || !it->is_number_unsigned()) return std::nullopt;
    return static_cast<double>(it->get<std::uint64_t>());
}

bool is_sha256_hex(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Reads the archive `prefix` names (`prefix`_url, _sha256, _size) and checks that all three are
// fit to use; the error is empty when they are, or when the record names no such archive.
std::string read_archive(const nlohmann::json& record, const std::string& prefix,
                         ArchiveRef& archive) {
    archive.url = text_field(record, (prefix + "_url").c_str());
    // An archive without an address counts as not offered: its checksum and size are not looked at
    // and keep their defaults, so callers must test the url first.
    if (archive.url.empty()) return {};
    // Publishers write checksums in either case; the computed digest is lower-case.
    archive.sha256 = lower(text_field(record, (prefix + "_sha256").c_str()));
    const auto size = number_field(record, prefix + "_size");
    if (!is_https_url(archive.url)) return prefix + "_url is not an https address";
    if (!is_sha256_hex(archive.sha256)) return prefix + "_url has no SHA-256";
    if (!size || *size <= 0) return prefix + "_url has no size";
    // The limit is 4294967296 bytes, which a double holds exactly; that very size still passes.
    // Checking before the cast keeps the conversion back to an integer in range.
    if (*size > static_cast<double>(MAX_ARCHIVE_BYTES)) {
        return prefix + "_url is larger than any archive may be";
    }
    archive.size = static_cast<std::uint64_t>(*size);
    return {};
}

}  // namespace

bool _is_newer(std::string_view remote, std::string_view current) {
    const auto a = version_numbers(remote);
    const auto b = version_numbers(current);
    // The current version goes first, so the result is true when it sorts before the remote one.
    // Pieces compare as numbers: "1.10" is newer than "1.9", "1.2.0" is newer than "1.2", and
    // equal versions give false.
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

bool is_https_url(std::string_view url) {
    if (url.size() <= 8) return false;
    std::string scheme(url.substr(0, 8));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "https://";
}

OpenedRecord open_signed_record(const std::string& body, const std::string& public_key_hex,
                                const std::string& environment, double now) {
    OpenedRecord opened;
    // Every refusal goes through here, before opened.record is assigned, so a caller never
    // receives a record together with a problem.
    const auto refuse = [&](RecordProblem problem, std::string error) {
        opened.problem = problem;
        opened.error = std::move(error);
        return opened;
    };
    if (!ensure_sodium()) return refuse(RecordProblem::NoKey, "the signature library cannot start");
    const auto key = from_hex(public_key_hex, crypto_sign_PUBLICKEYBYTES);
    if (!key) return refuse(RecordProblem::NoKey, "no valid publisher key is set");
    // With exceptions turned off, a parse error yields a discarded value. That and the null used
    // for too deep nesting both fail the is_object test below.
    const auto envelope =
        json_nesting_within(body) ? nlohmann::json::parse(body, nullptr, false) : nlohmann::json();
    if (!envelope.is_object() || !envelope.contains("record") || !envelope["record"].is_string() ||
        !envelope.contains("signature") || !envelope["signature"].is_string()) {
        return refuse(RecordProblem::NotSigned, "the version record is not a signed record");
    }
    // The signature covers the unescaped content of this string, byte for byte. The same string is
    // parsed below; serialising the record again could change spacing or key order and break the
    // match.
    const std::string text = envelope["record"].get<std::string>();
    const auto signature = from_hex(envelope["signature"].get<std::string>(), crypto_sign_BYTES);
    // A malformed signature gives the same problem as a wrong one. The fields are parsed only
    // after this check, so unsigned content never reaches them.
    if (!signature || crypto_sign_verify_detached(
                          signature->data(), reinterpret_cast<const unsigned char*>(text.data()),
                          text.size(), key->data()) != 0) {
        return refuse(RecordProblem::BadSignature,
                      "the version record's signature does not match the publisher's key");
    }
    const auto record =
        json_nesting_within(text) ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
    if (!record.is_object()) {
        return refuse(RecordProblem::Invalid, "the signed version record is not a JSON object");
    }
    // Filled in a local and moved into the result only after the last check, so a failure halfway
    // leaves no partial record.
    VersionRecord out;
    out.version = text_field(record, "version");
    out.delta_from = text_field(record, "delta_from");
    out.katago_version = text_field(record, "katago_version");
    // Each prefix selects three fields, such as delta_url, delta_sha256 and delta_size. One unfit
    // archive refuses the whole record, even when the others are good.
    for (auto [prefix, archive] :
         {std::pair{"download", &out.download}, std::pair{"delta", &out.delta},
          std::pair{"katago", &out.katago}}) {
        if (const std::string error = read_archive(record, prefix, *archive); !error.empty()) {
            return refuse(RecordProblem::Invalid, "the version record's " + error);
        }
    }
    // Signed for one edition and for a limited time: a record of the staging site served at
    // the production address, or an old record served again to hold back newer ones, is refused.
    out.environment = text_field(record, "environment");
    if (out.environment != environment) {
        return refuse(RecordProblem::OtherEnvironment,
                      "the version record is for the environment \"" + out.environment +
                          "\", not \"" + environment + "\"");
    }
    const auto issued = number_field(record, "issued_at");
    const auto expires = number_field(record, "expires_at");
    // A missing time, or an expiry not later than the issue, is reported as Invalid; Expired is
    // kept for a well-formed period that has run out.
    if (!issued || !expires || *expires <= *issued) {
        return refuse(RecordProblem::Invalid, "the version record has no valid period");
    }
    out.issued_at = *issued;
    out.expires_at = *expires;
    // The expiry second itself is already too late: with expires_at 2000, a now of 1999.5 passes
    // and 2000 is refused.
    if (now >= out.expires_at) {
        return refuse(RecordProblem::Expired, "the version record expired at " +
                                                  std::to_string(static_cast<long long>(*expires)));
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
        // The last block is usually short and sets the stream's fail state, yet its bytes still
        // count. A file of 100000 bytes arrives as 65536 and then 34464.
        if (got > 0) {
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                      static_cast<unsigned long long>(got));
        }
    }
    // Reaching the end of the file is normal, but bad() means a read error. Without this test the
    // digest of a partly read file would be returned as if complete.
    if (in.bad()) return {};
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    // Two digits per byte and the terminating zero that sodium_bin2hex writes: 65 characters for
    // the 32-byte digest.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

}  // namespace jorvo::update
