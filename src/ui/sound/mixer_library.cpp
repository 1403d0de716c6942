/*
 * Opens SDL2_mixer at run time and fills a table of function pointers that callers use in place of
 * linked functions. The work is done once per process and its result kept, a failure included. The
 * handle is not closed, so the pointers stay valid.
 */
#include "ui/sound/mixer_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "base/log.h"

namespace jorvo {

namespace {

// F follows from the table's field, which has the type declared in the SDL headers; dlsym matches
// by name alone. `missing` is written only on failure.
template <class F>
bool resolve(void* handle, const char* name, F& target, std::string& missing) {
    target = reinterpret_cast<F>(dlsym(handle, name));
    if (!target) missing = name;
    return target != nullptr;
}

const MixerLibrary* load() {
    void* handle = nullptr;
    // The versioned runtime name is tried first; the plain one usually comes with development
    // packages. RTLD_NOW makes unresolved symbols fail here and not during playback.
    for (const char* name : {"libSDL2_mixer-2.0.so.0", "libSDL2_mixer.so"}) {
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle) break;
    }
    auto log = logging::channel("sound");
    if (!handle) {
        const char* error = dlerror();
        log->warn("mixer init failed: {}", error ? error : "SDL2_mixer not found");
        return nullptr;
    }
    // SDL itself comes with the mixer as its dependency, so its functions resolve here too.
    static MixerLibrary library;
    std::string missing;
    // The chain stops at the first failure, so `missing` names that function and the partly filled
    // table is not handed out.
    const bool ok = resolve(handle, "SDL_SetHint", library.SetHint, missing) &&
                    resolve(handle, "SDL_InitSubSystem", library.InitSubSystem, missing) &&
                    resolve(handle, "SDL_QuitSubSystem", library.QuitSubSystem, missing) &&
                    resolve(handle, "SDL_GetError", library.GetError, missing) &&
                    resolve(handle, "Mix_Init", library.Init, missing) &&
                    resolve(handle, "Mix_OpenAudio", library.OpenAudio, missing) &&
                    resolve(handle, "Mix_QuerySpec", library.QuerySpec, missing) &&
                    resolve(handle, "Mix_AllocateChannels", library.AllocateChannels, missing) &&
                    resolve(handle, "Mix_ReserveChannels", library.ReserveChannels, missing) &&
                    resolve(handle, "Mix_LoadWAV", library.LoadWAV, missing) &&
                    resolve(handle, "Mix_PlayChannel", library.PlayChannel, missing) &&
                    resolve(handle, "Mix_LoadMUS", library.LoadMUS, missing) &&
                    resolve(handle, "Mix_PlayMusic", library.PlayMusic, missing) &&
                    resolve(handle, "Mix_HaltMusic", library.HaltMusic, missing);
    if (!ok) {
        log->warn("mixer init failed: SDL2_mixer lacks {}", missing);
        return nullptr;
    }
    return &library;
}

}  // namespace

const MixerLibrary* mixer_library() {
    static std::once_flag once;
    static const MixerLibrary* library = nullptr;
    // Threads arriving during the load wait for it. A null result is final: later calls do not try
    // again.
    std::call_once(once, [] { library = load(); });
    return library;
}

}  // namespace jorvo
