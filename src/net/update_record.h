#pragma once
// The release site's version record: version comparison, and the signed form in which the
// record travels. The record is only believed when its Ed25519 signature checks out against the
// publisher's public key, and every archive it names comes with its SHA-256 and an https address.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace jorvo::update {

// True when `remote` is the greater dotted version. A version with a piece that is not a whole
// number counts as the single number 0; a prefix of a longer sequence is the smaller.
bool _is_newer(std::string_view remote, std::string_view current);

// No archive is ever downloaded above this size, whatever a record says.
inline constexpr std::uint64_t MAX_ARCHIVE_BYTES = 4ull << 30;

// One archive the record names: its https address, lower-case hex SHA-256 and size in bytes.
struct ArchiveRef {
    std::string url;
    std::string sha256;
    std::uint64_t size = 0;
};

struct VersionRecord {
    std::string version;
    ArchiveRef download;
    std::string delta_from;
    ArchiveRef delta;
    std::string katago_version;
    ArchiveRef katago;
    std::string environment;  // "production" or "staging": the edition it is meant for
    double issued_at = 0;     // seconds since the epoch
    double expires_at = 0;
};

enum class RecordProblem {
    None,
    NoKey,             // no valid publisher key to check against
    NotSigned,         // not the signed envelope at all
    BadSignature,      // not signed by the publisher
    Invalid,           // signed, but a field is unfit (address, checksum, size)
    OtherEnvironment,  // signed for another edition
    Expired,           // past its expiry (or without one)
};

struct OpenedRecord {
    std::optional<VersionRecord> record;  // set only when every check passed
    RecordProblem problem = RecordProblem::None;
    std::string error;  // the technical detail, for the log
};

// Opens the envelope {"record": "<record JSON text>", "signature": "<hex>"}: the signature must
// be the publisher's over the exact record text, the record a JSON object meant for
// `environment` and not expired at `now`, and every archive address it gives must be https with
// a 64-digit hex SHA-256 and a size of at most MAX_ARCHIVE_BYTES beside it.
OpenedRecord open_signed_record(const std::string& body, const std::string& public_key_hex,
                                const std::string& environment, double now);

// Lower-case hex SHA-256 of a file; empty when it cannot be read.
std::string sha256_file_hex(const std::filesystem::path& file);

// True for an absolute https:// address.
bool is_https_url(std::string_view url);

}  // namespace jorvo::update
