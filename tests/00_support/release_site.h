#pragma once
// A release site for the updater's tests: an HTTPS server on a loopback port with a certificate
// made for the test run, a publisher key pair, and releases made from staged trees by the
// release tool's library.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http_fixture_server.h"
#include "release_maker.h"
#include "test_files.h"

namespace jorvo::testing {

class ReleaseSite {
  public:
    ReleaseSite();

    // Packs `tree` as release `version` (in the inner folder "jorvo_go") with an optional engine
    // folder, signs the record and serves all of it; the record answers at "/version.json".
    void publish(const std::filesystem::path& tree, const std::string& version,
                 const std::filesystem::path& engine_tree = {},
                 const std::string& engine_version = {});

    // Serves `body` at `path`, or answers it with a redirect to `location`.
    void put(const std::string& path, const std::string& body);
    void redirect(const std::string& path, const std::string& location);
    // Serves `body` at `path` one byte every `interval`.
    void trickle(const std::string& path, const std::string& body,
                 std::chrono::milliseconds interval);

    // The envelope of `record` signed with this site's key, with what every record the release
    // tool writes carries filled in where `record` leaves it out: the production environment,
    // issued now and valid for an hour.
    std::string sign(nlohmann::json record) const;
    std::string file(const std::string& path) const;

    // "https://localhost:<port><path>".
    std::string url(const std::string& path) const;
    const std::string& public_key() const { return keys_.public_hex; }
    const std::string& secret_key() const { return keys_.secret_hex; }
    // The bundle that trusts this site's certificate.
    std::string ca_file() const { return (folder_.path() / "ca.pem").string(); }
    // Paths (without query) of every request so far.
    std::vector<std::string> requested_paths() const;

  private:
    TempDir folder_;
    release::KeyPair keys_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, std::string> redirects_;
    std::map<std::string, std::chrono::milliseconds> trickled_;
    std::unique_ptr<HttpFixtureServer> server_;
};

// A client stand-in: a shell script that writes "<tag>" to started.txt beside itself, and that
// answers --version with `version` as the client does.
std::string stub_client(const std::string& tag, const std::string& version = "1.2.633");

}  // namespace jorvo::testing
