/*
 * Serves files, redirects and slow answers from three maps keyed by request path. The handler
 * reads them under the same mutex that the setters take, so a test can change the site while it is
 * serving. Publishing builds a release into the temporary folder and then puts each resulting file
 * into those maps. Records signed here and releases made here use the one key pair created with
 * the site.
 */
#include "release_site.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace jorvo::testing {

namespace fs = std::filesystem;

ReleaseSite::ReleaseSite() : keys_(release::make_key_pair()) {
    const auto identity = make_self_signed_identity("localhost");
    write_whole_file(folder_.path() / "ca.pem", identity.certificate_pem);
    // The handler keeps `this` and reads the maps, so server_ is declared after them: members are
    // destroyed in reverse order, and the server goes first.
    server_ = std::make_unique<HttpFixtureServer>(
        [this](const FixtureRequest& request) {
            FixtureResponse response;
            std::lock_guard lock(mutex_);
            // Redirects are looked up first, so a path with both a redirect and a body answers
            // 302, while file() still returns the body.
            if (auto it = redirects_.find(request.path()); it != redirects_.end()) {
                response.status = 302;
                response.headers.emplace_back("Location", it->second);
            } else if (auto file = files_.find(request.path()); file != files_.end()) {
                response.body = file->second;
                response.content_type = "application/octet-stream";
                if (auto slow = trickled_.find(request.path()); slow != trickled_.end()) {
                    response.trickle = slow->second;
                }
            } else {
                response.status = 404;
            }
            return response;
        },
        identity);
}

void ReleaseSite::publish(const fs::path& tree, const std::string& version,
                          const fs::path& engine_tree, const std::string& engine_version) {
    const fs::path out = folder_.path() / ("release-" + version);
    release::ReleaseRequest request;
    request.tree = tree;
    request.version = version;
    request.base_url = url("/releases");
    request.secret_hex = keys_.secret_hex;
    request.out_dir = out;
    request.engine_tree = engine_tree;
    request.engine_version = engine_version;
    if (const auto error = release::make_release(request); !error.empty()) {
        throw std::runtime_error("release: " + error);
    }
    for (const auto& item : fs::directory_iterator(out)) {
        const std::string name = item.path().filename().string();
        // The record goes to the root; everything else goes under the same "/releases" that
        // base_url named above, where "a.zip" becomes "/releases/a.zip".
        put(name == "version.json" ? "/version.json" : "/releases/" + name,
            read_whole_file(item.path()));
    }
}

// The newest put wins: an earlier redirect or trickle on the path is dropped, so the body is
// served at once with status 200.
void ReleaseSite::put(const std::string& path, const std::string& body) {
    std::lock_guard lock(mutex_);
    redirects_.erase(path);
    trickled_.erase(path);
    files_[path] = body;
}

void ReleaseSite::trickle(const std::string& path, const std::string& body,
                          std::chrono::milliseconds interval) {
    // Must come before the lock, since put() takes the same non-recursive mutex, and before the
    // interval is stored, since put() erases it.
    put(path, body);
    std::lock_guard lock(mutex_);
    trickled_[path] = interval;
}

std::string ReleaseSite::sign(nlohmann::json record) const {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    if (!record.contains("environment")) record["environment"] = "production";
    if (!record.contains("issued_at")) record["issued_at"] = now;
    if (!record.contains("expires_at")) record["expires_at"] = now + 3600;
    for (const char* prefix : {"download", "delta", "katago"}) {
        const std::string url = std::string(prefix) + "_url";
        const std::string size = std::string(prefix) + "_size";
        // A record with "delta_url" but no "delta_size" gets a size of 1048576; sizes the test
        // gave are kept.
        if (record.contains(url) && !record.contains(size)) record[size] = 1u << 20;
    }
    return release::sign_record(record, keys_.secret_hex);
}

void ReleaseSite::redirect(const std::string& path, const std::string& location) {
    std::lock_guard lock(mutex_);
    redirects_[path] = location;
}

std::string ReleaseSite::file(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(path);
    return it == files_.end() ? std::string() : it->second;
}

std::string ReleaseSite::url(const std::string& path) const {
    return "https://localhost:" + std::to_string(server_->port()) + path;
}

std::vector<std::string> ReleaseSite::requested_paths() const {
    std::vector<std::string> paths;
    for (const auto& request : server_->requests()) paths.push_back(request.path());
    return paths;
}

std::string stub_client(const std::string& tag, const std::string& version) {
    return "#!/bin/sh\nif [ \"$1\" = --version ]; then echo \"jorvo_go " + version +
           " (stub)\"; exit 0; fi\necho \"" + tag + "\" > \"$(dirname \"$0\")/started.txt\"\n";
}

}  // namespace jorvo::testing
