/*
 * Gives tests folders, environment variables and file contents to work with, the first two tied to
 * the lifetime of an object that undoes the change in its destructor.
 */
#include "test_files.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace jorvo::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::string pattern =
        (fs::temp_directory_path() / ("jorvo_test_" + std::to_string(counter++) + "_XXXXXX"))
            .string();
    // mkdtemp replaces the X's inside the string itself, so pattern holds the real folder name
    // afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away rights on the folder, which would stop its entries from being
    // deleted. Errors go to ec because a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // The old value is copied now, since changing the variable can invalidate the pointer from
    // getenv.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

std::string read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_whole_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace jorvo::testing
