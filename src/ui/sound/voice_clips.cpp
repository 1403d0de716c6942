/*
 * Builds clip file names from a language prefix and a fixed ending, without checking that such a
 * file exists.
 */
#include "ui/sound/voice_clips.h"

#include <cstdio>

namespace jorvo {

// The match is exact, so "en-US" falls through to the Japanese prefixes.
VoicePrefixes voice_prefixes(std::string_view language) {
    if (language == "en") return {"E", "EP"};
    if (language == "zh") return {"C", "CP"};
    if (language == "ko") return {"K", "KP"};
    return {"J", "JP"};
}

std::optional<std::string> countdown_clip(std::string_view language, int remaining) {
    const VoicePrefixes p = voice_prefixes(language);
    char digits[8];
    // For "en", 30 gives E30sec.wav, 7 gives EP07c.wav and 45 gives nothing; 10 belongs to this
    // branch, not to the single digits.
    if (remaining >= 10 && remaining <= 60 && remaining % 10 == 0) {
        std::snprintf(digits, sizeof digits, "%02d", remaining);
        return p.prefix + digits + "sec.wav";
    }
    if (remaining >= 1 && remaining <= 9) {
        std::snprintf(digits, sizeof digits, "%02d", remaining);
        return p.countdown + digits + "c.wav";
    }
    if (remaining <= 0) return timeout_clip(language);
    return std::nullopt;
}

std::string byoyomi_start_clip(std::string_view language) {
    return voice_prefixes(language).prefix + "ByoyomiStart.wav";
}

std::string timeout_clip(std::string_view language) {
    return voice_prefixes(language).prefix + "TimeOut.wav";
}

std::string challenge_clip(std::string_view language) {
    return voice_prefixes(language).prefix + "chosenjo.wav";
}

// The Japanese result must equal JAPANESE_VICTORY_CLIP, which play_victory_voice compares it with.
std::string victory_clip(std::string_view language) {
    return voice_prefixes(language).prefix + "victory.mp3";
}

}  // namespace jorvo
