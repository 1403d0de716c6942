#pragma once
// SDL2_mixer, loaded when the first sound is wanted rather than with the program: the mixer and
// the audio libraries behind it are dozens of files that the login window does not need, and
// loading them before main made start-up slower.

#include <SDL.h>
#include <SDL_mixer.h>

namespace jorvo {

// The functions of SDL and SDL2_mixer the client calls.
struct MixerLibrary {
    decltype(&::SDL_SetHint) SetHint = nullptr;
    decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&::SDL_GetError) GetError = nullptr;
    decltype(&::Mix_Init) Init = nullptr;
    decltype(&::Mix_OpenAudio) OpenAudio = nullptr;
    decltype(&::Mix_QuerySpec) QuerySpec = nullptr;
    decltype(&::Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&::Mix_ReserveChannels) ReserveChannels = nullptr;
    decltype(&::Mix_LoadWAV) LoadWAV = nullptr;
    decltype(&::Mix_PlayChannel) PlayChannel = nullptr;
    decltype(&::Mix_LoadMUS) LoadMUS = nullptr;
    decltype(&::Mix_PlayMusic) PlayMusic = nullptr;
    decltype(&::Mix_HaltMusic) HaltMusic = nullptr;
};

// The library, loaded on the first call (from any thread) and kept for the process; nullptr,
// logged once, when it cannot be loaded or lacks a function.
const MixerLibrary* mixer_library();

}  // namespace jorvo
