#pragma once
// Every sound of the client through SDL2_mixer: the spoken byoyomi countdown, the time-out and
// challenge voices, the fireworks burst and victory voice, the celebration song and the stone
// click. The mixer opens once, on first use, at 44100 Hz, signed 16-bit, stereo, 1024-sample
// buffer; the sound folder is chosen at that moment. No sound ever stops the game: failures are
// logged and the call goes on silently.

#include <filesystem>
#include <functional>
#include <string>

namespace jorvo {

// Voice clips of the interface language, each started from its own short background task.
void play_byoyomi_start();
void play_byoyomi_sound(int remaining_seconds);
void play_timeout_sound();
void play_challenge_arrival_localized();

// Starts the burst and returns its length in seconds (0.0 when it cannot play).
double play_fireworks();
// The victory clip of the interface language (the Japanese one when that language has none);
// its length in seconds, 0.0 when none plays.
double play_victory_voice();
// The song under the promotion popup, on the mixer's one music stream.
bool play_celebration_song();
void stop_celebration_song();

// The stone click; a newer click cuts off the one still sounding.
void play_stone_click();

// Opens the mixer and loads the stone click on a background thread, so that the first click
// of a game sounds at once.
void warm_up_sound();

// The folder the clips come from: the first existing "sounds" folder of the resource folder and
// the install folder (empty before the mixer opened or when neither exists).
std::filesystem::path chosen_sound_dir();

// Diagnostics and tests: told the file name of every sound requested, whether or not it plays.
// Called on the requesting thread.
void set_sound_request_listener(std::function<void(const std::string& file_name)> listener);

}  // namespace jorvo
