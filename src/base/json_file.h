#pragma once
// Small JSON settings files: read as an ordered object (key order survives a rewrite) and
// replaced atomically, so that a crash never leaves a half-written file.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace jorvo {

// The file's JSON object; nullopt when the file is missing, unreadable, not JSON or not an
// object (`error` says which).
std::optional<nlohmann::ordered_json> read_json_object(const std::filesystem::path& path,
                                                       std::string* error = nullptr);

// Writes UTF-8 with non-ASCII characters as they are and an indent of 2, through a temporary
// file in the same folder renamed over the target. False (with `error`) when that failed; the
// old file is then untouched.
bool write_json_atomically(const std::filesystem::path& path, const nlohmann::ordered_json& value,
                           std::string* error = nullptr);

}  // namespace jorvo
