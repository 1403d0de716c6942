/*
 * Plays voice clips, celebration sounds and the stone click through SDL2_mixer, opening the audio
 * device on first need. The shared state sits in one Mixer, whose mutex covers opening, file
 * lookup and the chunk cache; functions ending in _locked expect the caller to hold it. Voice
 * clips are loaded and started in background tasks so that the caller does not wait, while the
 * celebration functions work on the calling thread because they return a duration or a success
 * flag. The listener is told the file name before playback is tried, so it also hears of sounds
 * that then fail.
 */
#include "ui/sound/sound.h"

#include <map>
#include <mutex>
#include <set>

#include "base/background_work.h"
#include "base/lang.h"
#include "base/log.h"
#include "ui/resource_paths.h"
#include "ui/sound/mixer_library.h"
#include "ui/sound/voice_clips.h"

namespace jorvo {

namespace fs = std::filesystem;

namespace {

constexpr int STONE_CHANNEL = 0;

auto log() {
    return logging::channel("sound");
}

struct Mixer {
    std::mutex mutex;
    bool open = false;
    const MixerLibrary* lib = nullptr;  // set once the mixer is open
    int frequency = 44100;
    int channels = 2;
    int bytes_per_sample = 2;
    fs::path dir;
    std::map<std::string, Mix_Chunk*> chunks;  // by full path; kept for the process
    std::set<std::string> missing_reported;
    Mix_Music* song = nullptr;
    // Remembers that the search took place, even without a find, so the folders are looked through
    // only once per process.
    bool stone_searched = false;
    fs::path stone_path;
    Mix_Chunk* stone = nullptr;

    // Separate from the other mutex, so that reporting a request does not wait while the mixer
    // opens or a file loads.
    std::mutex listener_mutex;
    std::function<void(const std::string&)> listener;
};

Mixer& mixer() {
    static Mixer* m = new Mixer;  // never destroyed: detached playback tasks may outlive main
    return *m;
}

void report_request(const std::string& name) {
    Mixer& m = mixer();
    std::function<void(const std::string&)> listener;
    {
        std::lock_guard lock(m.listener_mutex);
        // Copied and then called without the lock, so a listener may itself call
        // set_sound_request_listener without a deadlock.
        listener = m.listener;
    }
    if (listener) listener(name);
}

fs::path find_sound_dir() {
    for (const fs::path& base : {ui_resource_dir(), ui_install_dir()}) {
        std::error_code ec;
        if (fs::is_directory(base / "sounds", ec)) return base / "sounds";
    }
    // Empty means no folder was found. Users of the result test for that, because an empty path
    // joined with a name would point into the working directory.
    return {};
}

// Opens the mixer once; a failed attempt is logged and tried again by the next caller.
bool ensure_open_locked(Mixer& m) {
    if (m.open) return true;
    const MixerLibrary* lib = mixer_library();
    if (!lib) return false;
    // SDL would otherwise take over SIGINT and SIGTERM for an event loop we never run, and the
    // program would no longer end on them.
    lib->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (lib->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log()->warn("mixer init failed: {}", lib->GetError());
        return false;
    }
    // Missing MP3 support does not stop the opening; it shows up later, when an MP3 file fails to
    // load.
    lib->Init(MIX_INIT_MP3);
    if (lib->OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        log()->warn("mixer init failed: {}", lib->GetError());
        // SDL counts subsystem starts, so a failed attempt has to give its own back before the
        // next caller tries again.
        lib->QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Uint16 format = AUDIO_S16SYS;
    // The device may run at another rate or channel count than requested, and chunk_seconds needs
    // the real values. For 16-bit samples the next line gives 16 / 8 = 2 bytes.
    lib->QuerySpec(&m.frequency, &format, &m.channels);
    m.bytes_per_sample = SDL_AUDIO_BITSIZE(format) / 8;
    lib->AllocateChannels(24);
    // Reserves channel 0, which is STONE_CHANNEL. Playback on channel -1 then picks from 1 to 23
    // and cannot take the click's place.
    lib->ReserveChannels(1);  // the stone click's own channel
    m.dir = find_sound_dir();
    m.lib = lib;
    // Set last: whoever finds it true under the mutex can rely on lib and dir.
    m.open = true;
    return true;
}

bool ensure_open() {
    Mixer& m = mixer();
    std::lock_guard lock(m.mutex);
    return ensure_open_locked(m);
}

Mix_Chunk* load_chunk_locked(Mixer& m, const fs::path& path) {
    const std::string key = path.string();
    if (auto it = m.chunks.find(key); it != m.chunks.end()) return it->second;
    Mix_Chunk* chunk = m.lib->LoadWAV(key.c_str());
    // Only successes are cached, so a failed load is tried again on the next request. Cached
    // chunks are not freed, which lets callers play them after releasing the mutex.
    if (chunk) m.chunks.emplace(key, chunk);
    return chunk;
}

// alen is the length in bytes after conversion to the output format. At 44100 Hz, 2 channels and 2
// bytes a second takes 176400 bytes, so 441000 bytes last 2.5 seconds.
double chunk_seconds(const Mixer& m, const Mix_Chunk* chunk) {
    const double bytes_per_second =
        static_cast<double>(m.frequency) * m.channels * std::max(1, m.bytes_per_sample);
    return bytes_per_second > 0 ? chunk->alen / bytes_per_second : 0.0;
}

// A voice clip: found, loaded (once) and started on a free channel, from a background task.
void play_voice_clip(const std::string& name) {
    report_request(name);
    run_in_background([name] {
        if (!ensure_open()) return;
        Mixer& m = mixer();
        Mix_Chunk* chunk = nullptr;
        fs::path path;
        {
            std::lock_guard lock(m.mutex);
            path = m.dir / name;
            std::error_code ec;
            if (m.dir.empty() || !fs::is_regular_file(path, ec)) {
                log()->warn("sound file not found: {} (sound_dir={})", name, m.dir.string());
                return;
            }
            chunk = load_chunk_locked(m, path);
        }
        // -1 asks for any free unreserved channel; the call also returns -1 when all are taken,
        // and the clip is then dropped with a warning.
        if (!chunk || mixer().lib->PlayChannel(-1, chunk, 0) == -1) {
            log()->warn("play error: {} {}", path.string(), mixer().lib->GetError());
        }
    });
}

// A celebration sound, loaded once per name; a missing file is reported once.
Mix_Chunk* celebration_chunk_locked(Mixer& m, const std::string& name) {
    const fs::path path = m.dir / name;
    std::error_code ec;
    if (m.dir.empty() || !fs::is_regular_file(path, ec)) {
        // insert reports true only for a name not yet in the set, which limits the message to one
        // per file.
        if (m.missing_reported.insert(name).second) {
            log()->info("{} is not installed - staying silent", name);
        }
        return nullptr;
    }
    return load_chunk_locked(m, path);
}

// Returns the sound's length in seconds, or 0.0 when nothing plays. Opening and loading happen on
// the calling thread.
double play_celebration_chunk(const std::string& name) {
    if (!ensure_open()) return 0.0;
    Mixer& m = mixer();
    std::lock_guard lock(m.mutex);
    Mix_Chunk* chunk = celebration_chunk_locked(m, name);
    if (!chunk) return 0.0;
    if (mixer().lib->PlayChannel(-1, chunk, 0) == -1) {
        log()->warn("play error: {} {}", name, mixer().lib->GetError());
        return 0.0;
    }
    return chunk_seconds(m, chunk);
}

// Looked up in the install folder, then the resource folder, then the sound folder.
Mix_Chunk* stone_chunk_locked(Mixer& m) {
    if (m.stone) return m.stone;
    if (!m.stone_searched) {
        m.stone_searched = true;
        for (const fs::path& dir : {ui_install_dir(), ui_resource_dir(), m.dir}) {
            std::error_code ec;
            if (!dir.empty() && fs::is_regular_file(dir / STONE_CLICK_SOUND, ec)) {
                m.stone_path = dir / STONE_CLICK_SOUND;
                break;
            }
        }
    }
    if (m.stone_path.empty()) return nullptr;
    // If loading fails, the next click tries the same path again without a new search.
    m.stone = load_chunk_locked(m, m.stone_path);
    return m.stone;
}

void play_stone_now() {
    Mixer& m = mixer();
    Mix_Chunk* chunk = nullptr;
    {
        std::lock_guard lock(m.mutex);
        if (!ensure_open_locked(m)) return;
        chunk = stone_chunk_locked(m);
    }
    if (!chunk) {
        log()->debug("Stone sound playback failed: {} not found", STONE_CLICK_SOUND);
        return;
    }
    if (mixer().lib->PlayChannel(STONE_CHANNEL, chunk, 0) == -1) {
        log()->debug("Stone sound playback failed: {}", mixer().lib->GetError());
    }
}

}  // namespace

void play_byoyomi_start() {
    play_voice_clip(byoyomi_start_clip(get_language()));
}

void play_byoyomi_sound(int remaining_seconds) {
    // For seconds without a clip nothing is played or reported.
    if (auto clip = countdown_clip(get_language(), remaining_seconds)) play_voice_clip(*clip);
}

void play_timeout_sound() {
    play_voice_clip(timeout_clip(get_language()));
}

void play_challenge_arrival_localized() {
    play_voice_clip(challenge_clip(get_language()));
}

double play_fireworks() {
    report_request(FIREWORKS_SOUND);
    return play_celebration_chunk(FIREWORKS_SOUND);
}

double play_victory_voice() {
    std::string name = victory_clip(get_language());
    // The sound folder is known only once the mixer is open, so the fallback to the Japanese clip
    // needs this first. The lock must end with this block: play_celebration_chunk takes the same
    // mutex, which is not recursive. The name is reported afterwards so that the listener gets the
    // one finally chosen.
    if (ensure_open()) {
        Mixer& m = mixer();
        std::lock_guard lock(m.mutex);
        std::error_code ec;
        if (name != JAPANESE_VICTORY_CLIP && !fs::is_regular_file(m.dir / name, ec)) {
            name = JAPANESE_VICTORY_CLIP;
        }
    }
    report_request(name);
    return play_celebration_chunk(name);
}

bool play_celebration_song() {
    report_request(CELEBRATION_SONG);
    if (!ensure_open()) return false;
    Mixer& m = mixer();
    std::lock_guard lock(m.mutex);
    // The song is loaded on first use and kept, so later calls skip the file check.
    if (!m.song) {
        const fs::path path = m.dir / CELEBRATION_SONG;
        std::error_code ec;
        if (m.dir.empty() || !fs::is_regular_file(path, ec)) {
            if (m.missing_reported.insert(CELEBRATION_SONG).second) {
                log()->info("{} is not installed - staying silent", CELEBRATION_SONG);
            }
            return false;
        }
        m.song = m.lib->LoadMUS(path.string().c_str());
        if (!m.song) {
            log()->warn("play error: {} {}", path.string(), mixer().lib->GetError());
            return false;
        }
    }
    if (m.lib->PlayMusic(m.song, 0) != 0) {
        log()->warn("play error: {} {}", CELEBRATION_SONG, mixer().lib->GetError());
        return false;
    }
    return true;
}

void stop_celebration_song() {
    Mixer& m = mixer();
    std::lock_guard lock(m.mutex);
    // Before the mixer is open, lib is null and there is nothing to stop.
    if (m.open) m.lib->HaltMusic();
}

void play_stone_click() {
    report_request(STONE_CLICK_SOUND);
    Mixer& m = mixer();
    // The click must not wait for a mixer that is still opening: then it goes to a task.
    std::unique_lock lock(m.mutex, std::try_to_lock);
    // The quick path needs all three: the lock, an open mixer and a loaded click. If one is
    // lacking, for instance because another task is loading a clip, play_stone_now waits for the
    // mutex in a task and does what is left.
    if (lock.owns_lock() && m.open && m.stone) {
        Mix_Chunk* chunk = m.stone;
        lock.unlock();
        if (mixer().lib->PlayChannel(STONE_CHANNEL, chunk, 0) == -1) {
            log()->debug("Stone sound playback failed: {}", mixer().lib->GetError());
        }
        return;
    }
    if (lock.owns_lock()) lock.unlock();
    run_in_background(play_stone_now);
}

void warm_up_sound() {
    run_in_background([] {
        Mixer& m = mixer();
        std::lock_guard lock(m.mutex);
        // Loading the click ahead lets the first stone take the quick path in play_stone_click.
        if (ensure_open_locked(m)) stone_chunk_locked(m);
    });
}

std::filesystem::path chosen_sound_dir() {
    Mixer& m = mixer();
    std::lock_guard lock(m.mutex);
    // Empty until the mixer has been opened, and also when no folder was found.
    return m.dir;
}

void set_sound_request_listener(std::function<void(const std::string& file_name)> listener) {
    Mixer& m = mixer();
    std::lock_guard lock(m.listener_mutex);
    // An empty function switches reporting off. A report already under way uses its own copy, so
    // the previous listener can still be called once this returns.
    m.listener = std::move(listener);
}

}  // namespace jorvo
