#pragma once
// Names of the voice clips in the sound folder, by interface language: "J…" for Japanese (and
// any unknown language), "E…", "C…", "K…"; the 9…1 countdown uses "JP…", "EP…", "CP…", "KP…".

#include <optional>
#include <string>
#include <string_view>

namespace jorvo {

struct VoicePrefixes {
    std::string prefix;
    std::string countdown;
};

VoicePrefixes voice_prefixes(std::string_view language);

// The clip for `remaining` seconds: 60, 50 … 10 give "{P}NNsec.wav", 9 … 1 "{CP}0Nc.wav", 0 or
// less "{P}TimeOut.wav"; any other value has no clip.
std::optional<std::string> countdown_clip(std::string_view language, int remaining);

std::string byoyomi_start_clip(std::string_view language);
std::string timeout_clip(std::string_view language);
std::string challenge_clip(std::string_view language);
std::string victory_clip(std::string_view language);

inline constexpr const char* JAPANESE_VICTORY_CLIP = "Jvictory.mp3";
inline constexpr const char* FIREWORKS_SOUND = "fireworks.mp3";
inline constexpr const char* CELEBRATION_SONG = "celebration.mp3";
inline constexpr const char* STONE_CLICK_SOUND = "stone_click.wav";

}  // namespace jorvo
