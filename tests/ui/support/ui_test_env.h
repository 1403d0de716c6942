#pragma once
// Common ground of the UI tests: offscreen Qt, the dummy audio driver, a private data folder and
// the staged images and sounds of this build.

#include <filesystem>
#include <string>
#include <vector>

#include "core/sgf.h"

namespace jorvo::test {

// Call first thing in main(), before the application object exists.
void prepare_ui_test_environment();

// A shared game record, read with the client's reader.
SgfRecord shared_record(const std::string& name);

// Collects the file names of the sounds requested while it lives.
class SoundRequests {
  public:
    SoundRequests();
    ~SoundRequests();
    std::vector<std::string> names;
    int count(const std::string& name) const;
};

}  // namespace jorvo::test
