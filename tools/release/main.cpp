// jorvo_release: makes what the updater downloads from a staged install tree.
//
//   jorvo_release keygen DIR
//       creates DIR (private) and writes DIR/publisher.key (secret, mode 0600) and
//       DIR/publisher.pub (goes with the program)
//   jorvo_release make --tree DIR --version V --base-url https://site/path --key FILE --out DIR
//                      [--record-name version.json] [--inner jorvo_go]
//                      [--engine-tree DIR --engine-version V]
//                      [--environment production|staging] [--valid-days N]
//       checks that the tree's client reports version V, packs the tree, and the engine folder
//       when given, and writes the signed version record for that environment, valid N days
//       (30 unless told)

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "release_maker.h"

namespace {

int usage() {
    std::cerr << "usage: jorvo_release keygen DIR\n"
                 "       jorvo_release make --tree DIR --version V --base-url URL --key FILE "
                 "--out DIR [--record-name NAME] [--inner NAME] [--engine-tree DIR "
                 "--engine-version V] [--environment production|staging] [--valid-days N]\n";
    return 2;
}

bool write_text(const std::string& path, const std::string& text, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return false;
    // A partial write counts as failure. The result is kept rather than returned at once, so that
    // close runs either way and its own error is noticed too.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

int keygen(const std::string& dir) {
    std::error_code ec;
    const bool created = std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::cerr << "cannot create " << dir << ": " << ec.message() << "\n";
        return 1;
    }
    // A folder made here holds the secret key alone: nobody else needs to look into it. A
    // folder that existed keeps its mode.
    if (created) std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    const auto pair = jorvo::release::make_key_pair();
    if (!write_text(dir + "/publisher.key", pair.secret_hex + "\n", 0600) ||
        !write_text(dir + "/publisher.pub", pair.public_hex + "\n", 0644)) {
        std::cerr << "cannot write the key files in " << dir << "\n";
        return 1;
    }
    std::cout << pair.public_hex << "\n";
    return 0;
}

int make(const std::map<std::string, std::string>& options) {
    const auto get = [&](const std::string& name) {
        auto it = options.find(name);
        return it == options.end() ? std::string() : it->second;
    };
    for (const char* required : {"--tree", "--version", "--base-url", "--key", "--out"}) {
        if (get(required).empty()) return usage();
    }
    std::ifstream key_file(get("--key"));
    std::stringstream key;
    key << key_file.rdbuf();
    jorvo::release::ReleaseRequest request;
    request.tree = get("--tree");
    request.version = get("--version");
    request.base_url = get("--base-url");
    request.secret_hex = key.str();
    while (!request.secret_hex.empty() &&
           std::isspace(static_cast<unsigned char>(request.secret_hex.back()))) {
        request.secret_hex.pop_back();
    }
    request.out_dir = get("--out");
    if (!get("--record-name").empty()) request.record_name = get("--record-name");
    if (options.count("--inner")) request.inner_folder = get("--inner");
    request.engine_tree = get("--engine-tree");
    request.engine_version = get("--engine-version");
    if (!get("--environment").empty()) request.environment = get("--environment");
    if (!get("--valid-days").empty()) {
        const double days = std::atof(get("--valid-days").c_str());
        if (!(days > 0)) return usage();
        request.valid_seconds = days * 24 * 3600;
    }
    const std::string error = jorvo::release::make_release(request);
    if (!error.empty()) {
        std::cerr << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::string(argv[1]) == "keygen") return keygen(argv[2]);
        // Options come in name and value pairs after the program name and "make", so argc must be
        // even. The five required options give 2 + 10 = 12; with one value forgotten it is 11 and
        // the usage text appears.
        if (argc < 2 || std::string(argv[1]) != "make" || argc % 2 != 0) return usage();
        std::map<std::string, std::string> options;
        // A repeated option keeps its last value.
        for (int i = 2; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
        // Signing and walking the tree report trouble by throwing, while other failures come back
        // as text that make prints; both end with exit code 1.
        return make(options);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
