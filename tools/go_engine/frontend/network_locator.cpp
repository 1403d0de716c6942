#include "network_locator.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace jorvo::go_engine {

namespace fs = std::filesystem;

namespace {

bool has_network_extension(const fs::path& file) {
    const std::string name = file.filename().string();
    auto ends_with = [&](const std::string& tail) {
        return name.size() > tail.size() &&
               name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends_with(".bin.gz") || ends_with(".bin") || ends_with(".gz");
}

}  // namespace

bool looks_like_network_file(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    char head[256] = {};
    in.read(head, sizeof head);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got >= 2 && static_cast<unsigned char>(head[0]) == 0x1f &&
        static_cast<unsigned char>(head[1]) == 0x8b) {
        return true;
    }
    // Uncompressed: a printable name line, then a line holding only the version number.
    std::size_t i = 0;
    while (i < got && head[i] != '\n') {
        const auto c = static_cast<unsigned char>(head[i]);
        if (c < 32 || c == '{') return false;
        ++i;
    }
    if (i == 0 || i >= got) return false;
    std::size_t digits = 0;
    for (++i; i < got && head[i] != '\n'; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(head[i]))) return false;
        ++digits;
    }
    return digits > 0 && i < got;
}

std::vector<fs::path> network_files_in(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        if (has_network_extension(file) && looks_like_network_file(file)) found.push_back(file);
    }
    std::sort(found.begin(), found.end());
    return found;
}

fs::path default_home_data_dir() {
    const char* home = std::getenv("HOME");
    const fs::path base = home && *home ? fs::path(home) : fs::temp_directory_path();
    return base / ".local" / "share" / "JorvoGo" / "katago";
}

std::optional<fs::path> locate_network(const NetworkSearch& search) {
    if (!search.model_argument.empty() && looks_like_network_file(search.model_argument)) {
        return search.model_argument;
    }
    std::vector<fs::path> dirs;
    if (!search.model_argument.empty()) dirs.push_back(search.model_argument.parent_path());
    dirs.push_back(search.engine_dir);
    dirs.push_back(search.home_data_dir);
    for (const auto& dir : dirs) {
        if (dir.empty()) continue;
        auto files = network_files_in(dir);
        if (!files.empty()) return files.front();
    }
    return std::nullopt;
}

}  // namespace jorvo::go_engine
