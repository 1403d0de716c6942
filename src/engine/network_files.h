#pragma once
// Where a KataGo network is looked for, and how a file is known to be one. The client (to offer
// a download and to say which judge it has) and the engine program (to load it) follow the same
// rule: the engine folder first, then the user's KataGo data folder. Only the standard library
// and zlib, so that the engine program can link it alone.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorvo {

// <home>/.local/share/<data dir name>/katago: the folder the client already keeps the engine's
// data in, and where a downloaded network goes. Nothing is created.
std::filesystem::path user_katago_data_dir(const std::filesystem::path& home,
                                           const std::string& data_dir_name);

// The folders searched for a network, in order: the engine folder, then the user's data folder.
std::vector<std::filesystem::path> network_search_dirs(const std::filesystem::path& engine_dir,
                                                       const std::filesystem::path& user_data_dir);

// True for a file named *.bin.gz or *.bin whose (possibly gzipped) text begins as KataGo's
// network format does: a model name of letters, digits, '-' and '_' (at most 96), then a model
// version of at least 3. The engine folder's model.bin settings file of the GNU Go back end is
// therefore not a network.
bool is_katago_network_file(const std::filesystem::path& file);
// The content part of that test alone, whatever the file is called (a download's part file).
bool has_katago_network_header(const std::filesystem::path& file);

// The first network in `dir` by file name; nothing when there is none.
std::optional<std::filesystem::path> find_network_in(const std::filesystem::path& dir);

// The first network of the search folders; nothing when there is none.
std::optional<std::filesystem::path> installed_network_path(
    const std::vector<std::filesystem::path>& search_dirs);

// The file name a network downloaded from `url` is kept under: the address's last path piece
// when it is a plain *.bin.gz or *.bin name, else DEFAULT_NETWORK_FILE_NAME.
inline constexpr const char* DEFAULT_NETWORK_FILE_NAME = "katago_network.bin.gz";
std::string network_file_name_for(std::string_view url);

// The license kept beside a network: <network file name>.LICENSE.txt.
std::filesystem::path network_license_path(const std::filesystem::path& network);

// The text of that file for the public KataGo network: where the file comes from, and the MIT
// license of KataGo's repository with its copyright line.
std::string katago_network_license_text(const std::string& network_file_name,
                                        const std::string& source_url);

}  // namespace jorvo
