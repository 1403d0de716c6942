// The network download against a local HTTPS site serving the real public network: installed
// with its license only when whole and verified, resumed where a transfer broke off, and
// refused (with nothing left behind) when too large, when its SHA-256 differs, over plain http
// or from a site whose certificate is not trusted.

#include "net/network_download.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "network_site.h"
#include "test_files.h"

namespace jorvo::net {
namespace {

namespace fs = std::filesystem;
using testing::NetworkSite;

// The checksum of the file that SetUp copies. It is what a good request expects, and also what the
// error must name when a request expects something else.
constexpr const char* NETWORK_SHA256 =
    "f5d32604e3675c480c7c8f6aa579a1ea857135628a0afccc8fa56330fbacd38d";
// One name serves for the working copy, the path on the site and the installed file.
constexpr const char* NETWORK_NAME = "g170-b6c96-s175395328-d26788732.bin.gz";

// Each test gets a new folder and a new site, so the request log and any partial file start out
// empty.
class NetworkDownloadTest : public ::testing::Test {
  protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs on with a null
    // site.
    void SetUp() override {
        const fs::path shared = testing::shared_network_file();
        ASSERT_TRUE(fs::exists(shared)) << "the shared network is missing: " << shared;
        // The copy lies directly in the work folder, not at the destination, so the checks that
        // nothing is installed are not misled by it.
        fs::copy_file(shared, work.path() / NETWORK_NAME);
        network = testing::read_whole_file(work.path() / NETWORK_NAME);
        site = std::make_unique<NetworkSite>(network, std::string("/models/") + NETWORK_NAME);
    }

    // A request that succeeds as it stands. Each test changes only the field it is about, so a
    // refusal can have no other cause. It needs the site to exist, as the address and the trusted
    // certificate come from there.
    NetworkDownloadRequest request() const {
        NetworkDownloadRequest r;
        r.url = site->url();
        r.sha256 = NETWORK_SHA256;
        r.max_bytes = 100u * 1024 * 1024;
        r.destination = destination;
        r.license_path = license;
        r.license_text = "MIT license text";
        r.ca_file = site->ca_file();
        r.timeout_s = 10;
        return r;
    }

    // Nothing of a refused download is left: no network, no part, no license.
    void expect_nothing_installed() const {
        EXPECT_FALSE(fs::exists(destination));
        EXPECT_FALSE(fs::exists(partial_download_path(destination)));
        EXPECT_FALSE(fs::exists(license));
    }

    // Must stay the first member: destination and license are initialised from its path, and
    // members are initialised in the order of their declaration.
    testing::TempDir work;
    std::string network;
    std::unique_ptr<NetworkSite> site;
    // SetUp does not create data/katago, so a successful download must have made the folders
    // itself.
    fs::path destination = work.path() / "data" / "katago" / NETWORK_NAME;
    fs::path license = work.path() / "data" / "katago" / "LICENSE.txt";
};

TEST_F(NetworkDownloadTest, AWholeVerifiedDownloadIsInstalledWithItsLicense) {
    auto r = request();
    std::uint64_t last_received = 0;
    std::uint64_t last_total = 0;
    // The return value decides whether the transfer goes on; true lets it run to the end. Only the
    // last call's numbers are kept, and they must show the whole size on both sides.
    r.on_progress = [&](std::uint64_t received, std::uint64_t total) {
        last_received = received;
        last_total = total;
        return true;
    };
    const auto result = download_network(r);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.bytes, network.size());
    EXPECT_EQ(result.transfers, 1);
    EXPECT_EQ(testing::read_whole_file(destination), network);
    EXPECT_EQ(testing::read_whole_file(license), "MIT license text");
    EXPECT_FALSE(fs::exists(partial_download_path(destination)));
    EXPECT_EQ(last_received, network.size());
    EXPECT_EQ(last_total, network.size());
}

TEST_F(NetworkDownloadTest, ATransferThatBreaksOffIsResumedWithARangeRequest) {
    constexpr std::size_t CUT = 1'000'000;
    // The site drops the connection after 1,000,000 bytes. A single call of download_network must
    // notice this, keep what it has and send the second request itself, for "bytes=1000000-".
    site->cut_next_transfer_after(CUT);
    const auto result = download_network(request());
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(testing::read_whole_file(destination), network);
    const auto requests = site->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("range"), "");
    EXPECT_EQ(requests[1].header("range"), "bytes=" + std::to_string(CUT) + "-");
}

TEST_F(NetworkDownloadTest, ACancelledDownloadKeepsItsPartAndTheNextOneGoesOnFromThere) {
    auto r = request();
    // Returns false as soon as 500,000 bytes are reported, which ends the download as cancelled
    // and not as failed.
    r.on_progress = [](std::uint64_t received, std::uint64_t) { return received < 500'000; };
    const auto cancelled = download_network(r);
    EXPECT_EQ(cancelled.status, NetworkDownloadStatus::Cancelled);
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_FALSE(fs::exists(license));
    // The exact size depends on how the data arrived: the piece that crosses 500,000 is kept
    // whole. It is therefore read from the disk, and the next range must start at just that byte.
    const auto kept = fs::file_size(partial_download_path(destination));
    EXPECT_GE(kept, 500'000u);
    EXPECT_LT(kept, network.size());

    const auto resumed = download_network(request());
    ASSERT_TRUE(resumed.ok()) << resumed.error;
    EXPECT_EQ(testing::read_whole_file(destination), network);
    // The site's log holds the requests of both downloads, so the resumed one is the last.
    EXPECT_EQ(site->requests().back().header("range"), "bytes=" + std::to_string(kept) + "-");
}

TEST_F(NetworkDownloadTest, APartOfSomethingElseIsFetchedAgainFromTheStart) {
    fs::create_directories(destination.parent_path());
    // The part has a plausible size but foreign content, which its length alone does not reveal.
    // Two transfers are expected, and the last must ask for the whole file so that none of the
    // 4096 bytes ends up in the result.
    testing::write_whole_file(partial_download_path(destination), std::string(4096, 'x'));
    const auto result = download_network(request());
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.transfers, 2);
    EXPECT_EQ(testing::read_whole_file(destination), network);
    EXPECT_EQ(site->requests().back().header("range"), "");
}

TEST_F(NetworkDownloadTest, AFileWithAnotherChecksumIsRefusedAndNothingIsInstalled) {
    auto r = request();
    // Well formed, with 64 hex digits, but not the checksum of the served file: the transfer
    // itself succeeds and only the comparison afterwards can refuse it.
    r.sha256 = std::string(64, '0');
    const auto result = download_network(r);
    EXPECT_EQ(result.status, NetworkDownloadStatus::ChecksumMismatch);
    // The message must name the checksum that was found, so that a log shows which file came.
    EXPECT_NE(result.error.find(NETWORK_SHA256), std::string::npos) << result.error;
    expect_nothing_installed();
}

TEST_F(NetworkDownloadTest, AFileOverTheSizeLimitIsRefusedWhetherAnnouncedOrCounted) {
    struct Case {
        const char* name;
        bool chunked;  // no Content-Length: only the bytes received tell
    };
    for (const Case& c : {Case{"announced", false}, Case{"counted", true}}) {
        SCOPED_TRACE(c.name);
        site->set_chunked(c.chunked);
        auto r = request();
        // One byte less than the file has, the smallest excess that must be refused.
        r.max_bytes = network.size() - 1;
        // The highest count reported. It must stay within the limit even in the counted case, so
        // the piece that would pass the limit is not reported as received.
        std::uint64_t most = 0;
        r.on_progress = [&](std::uint64_t received, std::uint64_t) {
            most = std::max(most, received);
            return true;
        };
        const auto result = download_network(r);
        EXPECT_EQ(result.status, NetworkDownloadStatus::TooLarge);
        EXPECT_LE(most, r.max_bytes);
        // An announced size is refused before a byte is kept; a counted one once it is passed.
        EXPECT_EQ(most > 0, c.chunked);
        expect_nothing_installed();
    }
}

TEST_F(NetworkDownloadTest, PlainHttpAndAnUntrustedCertificateAreRefused) {
    // This server would deliver the right bytes, so only the scheme can be the reason for the
    // refusal. Its request count of zero shows that the address is refused before anything is
    // sent.
    testing::HttpFixtureServer plain([&](const testing::FixtureRequest&) {
        testing::FixtureResponse response;
        response.body = network;
        return response;
    });
    auto over_http = request();
    over_http.url = plain.base_url() + "/models/" + NETWORK_NAME;
    EXPECT_EQ(download_network(over_http).status, NetworkDownloadStatus::NotHttps);
    EXPECT_EQ(plain.request_count(), 0u);

    auto untrusted = request();
    untrusted.ca_file.clear();  // the system's trust store knows nothing of the test's site
    // A certificate that fails verification is reported as a failed transfer, not as a status of
    // its own.
    EXPECT_EQ(download_network(untrusted).status, NetworkDownloadStatus::TransferFailed);
    expect_nothing_installed();
}

}  // namespace
}  // namespace jorvo::net
