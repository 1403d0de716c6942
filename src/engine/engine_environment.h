#pragma once
// Where the engine layer finds the engine and writes its files. The program takes them from
// the install folder, the home folder and the environment; tests and the server may set other
// places for the whole process.

#include <filesystem>
#include <string>

namespace jorvo {

struct EngineEnvironment {
    std::filesystem::path engine_dir;  // <install folder>/katago
    std::filesystem::path home_dir;    // the two engine logs lie here
    std::string data_dir_name;         // APP_DATA_DIR_NAME, for the engine data folder
    std::string api_base_url;          // API_BASE_URL, for the referee
};

// From the base layer: install folder, home folder, data folder name and server address.
EngineEnvironment default_engine_environment();

// The environment in force: the default until set_engine_environment is called.
EngineEnvironment engine_environment();
void set_engine_environment(EngineEnvironment environment);

}  // namespace jorvo
