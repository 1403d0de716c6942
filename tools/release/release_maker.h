#pragma once
// Making a release for the updater: a publisher key pair, ZIP archives of a staged tree, and
// the signed version record that names them with their SHA-256.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace jorvo::release {

struct KeyPair {
    std::string public_hex;  // goes with the program (the update public key setting)
    std::string secret_hex;  // stays with the publisher
};
KeyPair make_key_pair();

struct ZipEntry {
    std::string name;      // path inside the archive; a trailing '/' makes a folder
    std::string data;      // file content (or a symbolic link's target)
    unsigned mode = 0644;  // Unix permission bits; with `symlink` the entry is a link
    bool symlink = false;
};

// Writes the entries as a ZIP archive, as they are (names are not checked: tests need bad ones).
// Empty when done, else the error.
std::string write_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);

// Every regular file below `tree`, named `prefix` + its relative path, with its mode.
std::vector<ZipEntry> tree_entries(const std::filesystem::path& tree, const std::string& prefix);

// The envelope the client accepts: {"record": <record's JSON text>, "signature": <hex>}.
std::string sign_record(const nlohmann::json& record, const std::string& secret_hex);

struct ReleaseRequest {
    std::filesystem::path tree;  // the staged install tree
    std::string version;
    std::string base_url;  // https address the archives will be served from
    std::string secret_hex;
    std::filesystem::path out_dir;  // receives the archives and the record
    std::string record_name = "version.json";
    std::string inner_folder = "jorvo_go";  // the archive's single top-level folder
    std::filesystem::path engine_tree;      // optional: a folder packed as "katago/"
    std::string engine_version;
    std::string executable = "jorvo_go";      // the client in `tree`, asked for its version
    std::string environment = "production";   // the edition whose clients may believe it
    double issued_at = 0;                     // seconds since the epoch; 0: now
    double valid_seconds = 30 * 24 * 3600.0;  // the record is refused after this
};

// The version the client in `tree` reports (`<executable> --version` prints
// "jorvo_go <version> (<build>)"); empty with `error` set when it cannot be learnt.
std::string tree_version(const std::filesystem::path& tree, const std::string& executable,
                         std::string& error);

// Packs the tree (and the engine folder) and writes the signed record. Refused, before anything
// is written, when the tree's client or engine folder is of another version than the one
// stamped: such a release would be offered again to every client it updated. Empty when done.
std::string make_release(const ReleaseRequest& request);

// Lower-case hex SHA-256 of a file's bytes; empty when unreadable.
std::string file_sha256(const std::filesystem::path& file);

}  // namespace jorvo::release
