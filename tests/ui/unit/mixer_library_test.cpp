// The mixer is loaded on the first sound, not with the program: the first sound must load it
// with every function the sounds use and open it on the staged sound folder.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ui/resource_paths.h"
#include "ui/sound/sound.h"

namespace jorvo {
namespace {

TEST(MixerLibraryTest, FirstSoundLoadsTheLibraryAndOpensTheMixer) {
    set_ui_install_dir(JORVO_STAGE_DIR);
    warm_up_sound();
    // The sound folder is chosen once the mixer is open (the dummy audio driver in tests);
    // it stays empty when the library cannot be loaded or lacks a function.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (chosen_sound_dir().empty() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(chosen_sound_dir().empty()) << "the mixer did not open";
    EXPECT_EQ(chosen_sound_dir().filename(), "sounds");
    play_stone_click();  // through the loaded functions; must not fail or crash
}

}  // namespace
}  // namespace jorvo
