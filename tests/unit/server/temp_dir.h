/*
 * Creates a uniquely named directory under the system's temporary path on construction and deletes
 * it with its contents on destruction.
 */
#pragma once
// A temporary folder for one test, removed afterwards.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace jorvo::server {

class TestFolder {
  public:
    TestFolder() {
        // mkdtemp replaces the X's in this buffer; if it fails, path_ stays empty.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "jorvo-unit-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace jorvo::server
