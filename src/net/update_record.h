#pragma once
// The release site's version record: version comparison, and the signed form in which the
// record travels. The record is only believed when its Ed25519 signature checks out against the
// publisher's public key, and every archive it names comes with its SHA-256 and an https address.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace jorvo::update {

// True when `remote` is the greater dotted version. A version with a piece that is not a whole
// number counts as the single number 0; a prefix of a longer sequence is the smaller.
bool _is_newer(std::string_view remote, std::string_view current);

struct VersionRecord {
    std::string version;
    std::string download_url;
    std::string download_sha256;
    std::string delta_from;
    std::string delta_url;
    std::string delta_sha256;
    std::string katago_version;
    std::string katago_url;
    std::string katago_sha256;
};

struct OpenedRecord {
    std::optional<VersionRecord> record;  // set only when every check passed
    std::string error;
};

// Opens the envelope {"record": "<record JSON text>", "signature": "<hex>"}: the signature must
// be the publisher's over the exact record text, the record a JSON object, and every archive
// address it gives must be https with a 64-digit hex SHA-256 beside it.
OpenedRecord open_signed_record(const std::string& body, const std::string& public_key_hex);

// Lower-case hex SHA-256 of a file; empty when it cannot be read.
std::string sha256_file_hex(const std::filesystem::path& file);

// True for an absolute https:// address.
bool is_https_url(std::string_view url);

}  // namespace jorvo::update
