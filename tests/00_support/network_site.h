#pragma once
// A local HTTPS site serving one file as a public model store does: at one path, with byte
// ranges honoured (206 and Content-Range), under a certificate made for the test run. A test can
// make the next transfer break off after some bytes, send the body without Content-Length, or
// hold requests unanswered.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http_fixture_server.h"
#include "test_files.h"

namespace jorvo::testing {

// The public network the tests download: a copy of the shared one.
std::filesystem::path shared_network_file();

class NetworkSite {
  public:
    NetworkSite(std::string body, std::string path);
    // "https://localhost:<port><path>".
    std::string url() const;
    // The bundle that trusts this site's certificate.
    std::string ca_file() const { return (folder_.path() / "ca.pem").string(); }

    // The next answer with a body sends only `bytes` of it, then drops the connection.
    void cut_next_transfer_after(std::size_t bytes);
    void set_chunked(bool chunked);
    void hold() { server_->hold(); }
    void release() { server_->release(); }
    std::vector<FixtureRequest> requests() const { return server_->requests(); }

  private:
    FixtureResponse answer(const FixtureRequest& request);

    TempDir folder_;
    std::string body_;
    std::string path_;
    mutable std::mutex mutex_;
    std::optional<std::size_t> cut_after_;
    bool chunked_ = false;
    std::unique_ptr<HttpFixtureServer> server_;
};

}  // namespace jorvo::testing
