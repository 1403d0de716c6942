#pragma once
// Where the client's images and sounds are: the install folder (the executable's folder) and
// its resource folder `image/`. Tests and tools point both at a staged install tree.

#include <filesystem>

namespace jorvo {

// The install folder; the executable's folder unless overridden.
std::filesystem::path ui_install_dir();

// The resource folder that holds the images (board textures, icons): install folder / "image".
std::filesystem::path ui_resource_dir();

// Makes `install_dir` the install folder for the rest of the process (empty: back to the
// executable's folder). Call before the first image or sound is looked up.
void set_ui_install_dir(const std::filesystem::path& install_dir);

}  // namespace jorvo
