#pragma once
// Unpacking a downloaded archive, refusing anything that could reach outside the target folder,
// and finding the folder to install from.

#include <cstddef>
#include <filesystem>
#include <string>

namespace jorvo::update {

struct ExtractResult {
    bool ok = false;
    std::size_t entries = 0;
    std::string error;
};

// Unpacks the ZIP `archive` into `target` (created). The whole archive is refused, before any
// file is written, when an entry is absolute, steps into a parent folder or is a symbolic link.
// Files keep their owner's permission bits (never set-id ones); folders are private.
ExtractResult extract_archive(const std::filesystem::path& archive,
                              const std::filesystem::path& target);

struct SourceChoice {
    std::filesystem::path folder;
    std::string log_line;  // how the folder was chosen
};

// The folder to install from: the single top-level folder of `extracted` when it directly holds
// `exe_name`, else `extracted` itself.
SourceChoice choose_source_folder(const std::filesystem::path& extracted,
                                  const std::string& exe_name);

}  // namespace jorvo::update
