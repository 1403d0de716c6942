// The network download's settings: built-in defaults for a missing file or missing keys, the
// file's values where they are usable.

#include "base/network_settings.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace jorvo {
namespace {

TEST(NetworkSettings, DefaultsAreThePublicNetworkAndItsChecksum) {
    // The directory is new and nothing is written to it, so this is the case of the missing file.
    testing::TempDir dir;
    const auto settings = read_network_download_settings(dir.path() / "igo_config.json");
    EXPECT_EQ(settings.url,
              "https://raw.githubusercontent.com/lightvector/KataGo/v1.17.2/cpp/tests/models/"
              "g170-b6c96-s175395328-d26788732.bin.gz");
    EXPECT_EQ(settings.sha256, "f5d32604e3675c480c7c8f6aa579a1ea857135628a0afccc8fa56330fbacd38d");
    // 100 × 1024 × 1024 = 104857600 bytes; the setting in the file counts in these megabytes, the
    // struct in bytes.
    EXPECT_EQ(settings.max_bytes, 100u * 1024 * 1024);
}

TEST(NetworkSettings, TheFileNamesAnotherNetworkOrKeepsTheDefaults) {
    // A default-constructed struct supplies the expected fallbacks, so the cases below follow the
    // built-in values if those change.
    const NetworkDownloadSettings defaults;
    // The first case is usable after tidying: the address is trimmed, the checksum lowercased, and
    // 300 becomes 314572800 bytes. The others fall back to the defaults: an empty address, a
    // checksum that is a number, and a size that is zero, a string or a fraction.
    const struct {
        const char* json;
        std::string url;
        std::string sha256;
        std::uint64_t max_bytes;
    } cases[] = {
        {R"({"network_download_url": " https://example.com/n.bin.gz ",
             "network_sha256": "ABCDEF", "network_max_mb": 300})",
         "https://example.com/n.bin.gz", "abcdef", 300u * 1024 * 1024},
        {R"({"network_download_url": "", "network_sha256": 5, "network_max_mb": 0})", defaults.url,
         defaults.sha256, defaults.max_bytes},
        {R"({"network_max_mb": "50"})", defaults.url, defaults.sha256, defaults.max_bytes},
        {R"({"network_max_mb": 2.5})", defaults.url, defaults.sha256, defaults.max_bytes},
        {"not json", defaults.url, defaults.sha256, defaults.max_bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // A new directory for each case, so no file is carried over from the one before.
        testing::TempDir dir;
        testing::write_whole_file(dir.path() / "igo_config.json", c.json);
        const auto settings = read_network_download_settings(dir.path() / "igo_config.json");
        EXPECT_EQ(settings.url, c.url);
        EXPECT_EQ(settings.sha256, c.sha256);
        EXPECT_EQ(settings.max_bytes, c.max_bytes);
    }
}

}  // namespace
}  // namespace jorvo
