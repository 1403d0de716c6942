#pragma once
// Downloads a KataGo network from an address in the settings: https only with the certificate
// chain and host name verified, streamed into "<destination>.part", resumed with a Range
// request where a transfer broke off (within one call, and from a part an earlier call left),
// refused when it grows over the size limit or its SHA-256 differs from the expected one, and
// renamed into place only once verified, with the network's license written beside it first.
// Blocking: run it on a worker thread. Reports by its result, never throws.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace jorvo::net {

enum class NetworkDownloadStatus {
    Installed,         // verified and in place, its license beside it
    Cancelled,         // on_progress said stop; the part is kept for a later resumption
    NotHttps,          // the address is not https (nothing was sent)
    InvalidChecksum,   // the expected SHA-256 is not 64 hexadecimal digits (nothing was sent)
    TooLarge,          // announced or received more than max_bytes
    ChecksumMismatch,  // the whole file arrived but its SHA-256 differs
    Rejected,          // check_content refused the file
    TransferFailed,    // no connection, TLS verification, an HTTP error, a break without end
    DiskError,         // the part, the license or the network could not be written
};

struct NetworkDownloadRequest {
    std::string url;
    std::string sha256;  // expected, lower-case hex
    std::uint64_t max_bytes = 0;
    std::filesystem::path destination;  // the network's final path; its folder is created
    std::filesystem::path license_path;
    std::string license_text;
    // Looks at the verified file before it is put in place: empty accepts, else the reason.
    std::function<std::string(const std::filesystem::path& file)> check_content;
    std::string ca_file;  // empty: the system's trust store
    std::string user_agent = "JorvoGo-Network";
    // Connection time-out, and the longest stretch without a byte.
    double timeout_s = 30.0;
    // How many times a transfer that broke off after making progress is resumed in this call.
    int resumptions = 3;
    // Bytes of the file so far (a resumed part included) and its announced total (0 when
    // unknown); returning false cancels. Called on the downloading thread.
    std::function<bool(std::uint64_t received, std::uint64_t total)> on_progress;
};

struct NetworkDownloadResult {
    NetworkDownloadStatus status = NetworkDownloadStatus::TransferFailed;
    bool ok() const { return status == NetworkDownloadStatus::Installed; }
    std::uint64_t bytes = 0;  // size of the installed network
    int transfers = 0;        // requests made
    std::string error;        // what went wrong, in plain words; empty when ok
};

// "<destination>.part": where the file grows until it is verified.
std::filesystem::path partial_download_path(const std::filesystem::path& destination);

NetworkDownloadResult download_network(const NetworkDownloadRequest& request);

}  // namespace jorvo::net
