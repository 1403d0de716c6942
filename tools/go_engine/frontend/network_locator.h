#pragma once
// Which KataGo network the engine computes with. The client always names `model.bin` of the
// engine folder with -model; in the shipped folder that file is this engine's own settings, since
// the network is another project's data and is not shipped. So the network is, in this order:
// the file -model names when it is a network; else a network file in the engine folder; else one
// in the user's KataGo data folder (homeDataDir, where the client downloads one). Without any, the
// engine judges with GNU Go as before.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace jorvo::go_engine {

// A KataGo network file by its content: gzip data, or the text header of an uncompressed model
// (a name line, then the version number). This engine's JSON settings file is not one.
bool looks_like_network_file(const std::filesystem::path& file);

// The network files of a folder (*.bin.gz, *.bin and *.gz that look like networks), by name.
std::vector<std::filesystem::path> network_files_in(const std::filesystem::path& dir);

struct NetworkSearch {
    std::filesystem::path model_argument;  // what -model named
    std::filesystem::path engine_dir;      // the folder of the executable
    std::filesystem::path home_data_dir;   // homeDataDir, or the default data folder
};

// The folder KataGo data goes to when homeDataDir is not set: ~/.local/share/JorvoGo/katago.
std::filesystem::path default_home_data_dir();

std::optional<std::filesystem::path> locate_network(const NetworkSearch& search);

}  // namespace jorvo::go_engine
