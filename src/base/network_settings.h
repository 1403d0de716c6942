#pragma once
// The settings of the network download, from igo_config.json: where the public KataGo network
// is fetched from, the SHA-256 it must have and the largest size accepted. Every key has a
// built-in default (this same network at its public address), so the file needs none of them.

#include <cstdint>
#include <filesystem>
#include <string>

namespace jorvo {

inline constexpr const char* DEFAULT_NETWORK_URL =
    "https://raw.githubusercontent.com/lightvector/KataGo/v1.17.2/cpp/tests/models/"
    "g170-b6c96-s175395328-d26788732.bin.gz";
inline constexpr const char* DEFAULT_NETWORK_SHA256 =
    "f5d32604e3675c480c7c8f6aa579a1ea857135628a0afccc8fa56330fbacd38d";
inline constexpr std::uint64_t DEFAULT_NETWORK_MAX_MB = 100;

struct NetworkDownloadSettings {
    std::string url = DEFAULT_NETWORK_URL;        // network_download_url
    std::string sha256 = DEFAULT_NETWORK_SHA256;  // network_sha256, lower-case hex
    std::uint64_t max_bytes = DEFAULT_NETWORK_MAX_MB * 1024 * 1024;  // network_max_mb
};

// From the given settings file: a key that is missing, empty or of the wrong type keeps its
// default; network_max_mb must be a positive whole number. The checksum is kept as written
// (lower-cased): one that is not 64 hexadecimal digits makes every download fail its check
// rather than letting an unchecked file through.
NetworkDownloadSettings read_network_download_settings(const std::filesystem::path& config_file);

// The same from igo_config.json in the data folder.
NetworkDownloadSettings network_download_settings();

}  // namespace jorvo
