#pragma once
// Which KataGo network the engine computes with. The client always names `model.bin` of the
// engine folder with -model; in the shipped folder that file is the GNU Go back end's settings,
// since the network is another project's data and is not shipped. So the network is, in this
// order: the file -model names when it is a network; else a network file in that file's folder
// or the engine's; else one in the user's KataGo data folder (homeDataDir, where the client
// downloads one). Without any, the engine judges with GNU Go.

#include <filesystem>
#include <optional>

namespace jorvo::go_engine {

struct NetworkSearch {
    std::filesystem::path model_argument;  // what -model named
    std::filesystem::path engine_dir;      // the folder of the executable
    std::filesystem::path home_data_dir;   // homeDataDir, or default_home_data_dir()
};

// The user's KataGo data folder of the production client, for a start without homeDataDir.
std::filesystem::path default_home_data_dir();

std::optional<std::filesystem::path> locate_network(const NetworkSearch& search);

}  // namespace jorvo::go_engine
