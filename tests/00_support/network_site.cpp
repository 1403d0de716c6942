/*
 * Serves one in-memory body over HTTPS through HttpFixtureServer, whose connection threads call
 * answer(). The settings a test changes and the answers that read them share one mutex.
 */
#include "network_site.h"

#include <cstdlib>

namespace jorvo::testing {

namespace fs = std::filesystem;

fs::path shared_network_file() {
#ifdef JORVO_SHARED_DATA_DIR
    return fs::path(JORVO_SHARED_DATA_DIR) / "katago" / "network" /
           "g170-b6c96-s175395328-d26788732.bin.gz";
#else
    // Built without the data folder, the path is empty.
    return {};
#endif
}

NetworkSite::NetworkSite(std::string body, std::string path)
    : body_(std::move(body)), path_(std::move(path)) {
    const auto identity = make_self_signed_identity("localhost");
    write_whole_file(folder_.path() / "ca.pem", identity.certificate_pem);
    // Created last, since its handler uses the other members from the server's threads. As the
    // last member declared, it is also destroyed first, which joins those threads while the body
    // and mutex still exist.
    server_ = std::make_unique<HttpFixtureServer>(
        [this](const FixtureRequest& request) { return answer(request); }, identity);
}

std::string NetworkSite::url() const {
    return "https://localhost:" + std::to_string(server_->port()) + path_;
}

void NetworkSite::cut_next_transfer_after(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    cut_after_ = bytes;
}

void NetworkSite::set_chunked(bool chunked) {
    std::lock_guard lock(mutex_);
    chunked_ = chunked;
}

FixtureResponse NetworkSite::answer(const FixtureRequest& request) {
    FixtureResponse response;
    response.content_type = "application/octet-stream";
    if (request.path() != path_) {
        response.status = 404;
        return response;
    }
    std::lock_guard lock(mutex_);
    std::size_t start = 0;
    // Only the open-ended form "bytes=N-" that downloads resume with.
    const std::string range = request.header("range");
    if (range.starts_with("bytes=") && range.ends_with("-")) {
        start = std::strtoull(range.c_str() + 6, nullptr, 10);
        if (start >= body_.size()) {
            response.status = 416;
            response.headers.emplace_back("Content-Range",
                                          "bytes */" + std::to_string(body_.size()));
            return response;
        }
        response.status = 206;
        response.headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                           std::to_string(body_.size() - 1) + "/" +
                                                           std::to_string(body_.size()));
    }
    response.body = body_.substr(start);
    response.chunked = chunked_;
    // Counted from the start of the slice, not of the file. Used once: the 404 and 416 answers
    // return earlier and leave it for the next transfer.
    if (cut_after_) {
        response.cut_after_bytes = cut_after_;
        cut_after_.reset();
    }
    return response;
}

}  // namespace jorvo::testing
