/*
 * Gives each test its own folder and reads and writes whole files as raw bytes.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace jorvo::testing {

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "jorvo-store-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace jorvo::testing
