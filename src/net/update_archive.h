#pragma once
// Unpacking a downloaded archive, refusing anything that could reach outside the target folder,
// and finding the folder to install from.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace jorvo::update {

struct ExtractResult {
    bool ok = false;
    std::size_t entries = 0;
    std::string error;
};

// What one archive may unpack to: a small archive that inflates to fill the disk is refused.
struct ExtractLimits {
    std::size_t max_entries = 100000;
    std::uint64_t max_bytes = 16ull << 30;
};

// Unpacks the ZIP `archive` into `target` (created). The whole archive is refused, before any
// file is written, when an entry is absolute, steps into a parent folder or is a symbolic link,
// or when it has more entries than allowed; unpacking stops once the bytes written pass the
// limit, whatever the entries claimed. Files keep their owner's permission bits (never set-id
// ones); folders are private.
ExtractResult extract_archive(const std::filesystem::path& archive,
                              const std::filesystem::path& target,
                              const ExtractLimits& limits = {});

struct SourceChoice {
    std::filesystem::path folder;
    std::string log_line;  // how the folder was chosen
};

// The folder to install from: the single top-level folder of `extracted` when it directly holds
// `exe_name`, else `extracted` itself.
SourceChoice choose_source_folder(const std::filesystem::path& extracted,
                                  const std::string& exe_name);

}  // namespace jorvo::update
