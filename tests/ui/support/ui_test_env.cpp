/*
 * Prepares the process for tests without display or sound card, and gives access to shared records
 * and requested sounds. The environment is set first because Qt reads its platform choice when the
 * application object is created.
 */
#include "ui_test_env.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "ui/resource_paths.h"
#include "ui/sound/sound.h"

namespace jorvo::test {

namespace fs = std::filesystem;

void prepare_ui_test_environment() {
    // The last argument 0 keeps a value that is already set, so a run can choose another platform
    // or driver from outside; APPDATA below is overwritten regardless.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Logs and settings of the run go to a folder of its own.
    const fs::path data = fs::temp_directory_path() / ("jorvo-ui-test-" + std::to_string(getpid()));
    fs::create_directories(data);
    setenv("APPDATA", data.c_str(), 1);
    set_ui_install_dir(JORVO_STAGE_DIR);
}

SgfRecord shared_record(const std::string& name) {
    const SgfLoadResult loaded = load_sgf(fs::path(JORVO_SHARED_DATA_DIR) / "sgf" / name);
    if (!loaded) throw std::runtime_error("cannot read " + name + ": " + loaded.error);
    return *loaded.record;
}

SoundRequests::SoundRequests() {
    // The listener holds `this`, so the object must stay where it is, and the destructor has to
    // clear the listener.
    set_sound_request_listener([this](const std::string& name) { names.push_back(name); });
}

SoundRequests::~SoundRequests() {
    set_sound_request_listener(nullptr);
}

int SoundRequests::count(const std::string& name) const {
    int n = 0;
    for (const auto& s : names) n += s == name ? 1 : 0;
    return n;
}

}  // namespace jorvo::test
