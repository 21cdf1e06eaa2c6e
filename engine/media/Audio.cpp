#include "engine/media/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

namespace kf {

namespace {

int mixVolume(float v)
{
    return static_cast<int>(std::lround(v * MIX_MAX_VOLUME));
}

float clampVolume(float v)
{
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

Audio* Audio::getInstance()
{
    static Audio* instance = new Audio();
    return instance;
}

bool Audio::openDevice()
{
    if (triedOpen_) return open_;
    triedOpen_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        kf::log("audio unavailable: %s", SDL_GetError());
        return false;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        kf::log("audio unavailable: %s", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(16);
    Mix_Volume(-1, mixVolume(effectsVolume_));
    Mix_VolumeMusic(mixVolume(musicVolume_));
    open_ = true;
    return true;
}

bool Audio::isDeviceOpen()
{
    return openDevice();
}

namespace {

// Loads a sound once per name; a file that is missing or cannot be decoded
// is logged the first time and stays null.
template <class T, class Load>
T* loadOnce(std::map<std::string, T*>& cache, const std::string& file, Load load, const char* what)
{
    auto it = cache.find(file);
    if (it != cache.end()) return it->second;
    T* sound = nullptr;
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty())
        kf::log("sound file not found: %s", file.c_str());
    else if (!(sound = load(path.c_str())))
        kf::log("cannot load %s %s: %s", what, file.c_str(), Mix_GetError());
    cache[file] = sound;
    return sound;
}

}  // namespace

Mix_Chunk* Audio::effect(const std::string& file)
{
    return loadOnce(
        effects_, file, [](const char* p) { return Mix_LoadWAV(p); }, "sound");
}

Mix_Music* Audio::music(const std::string& file)
{
    return loadOnce(musics_, file, Mix_LoadMUS, "music");
}

void Audio::playEffect(const std::string& file)
{
    if (effectsStarted_.size() == kEffectRecordSize) effectsStarted_.pop_front();
    effectsStarted_.push_back(file);
    ++effectsCount_;
    if (!openDevice()) return;
    Mix_Chunk* chunk = effect(file);
    if (!chunk) return;
    int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0) {
        // Every channel busy: the effect is dropped, as a mixer does.
        return;
    }
    Mix_Volume(channel, mixVolume(effectsVolume_));
}

void Audio::preloadEffect(const std::string& file)
{
    if (openDevice()) effect(file);
}

bool Audio::isEffectLoaded(const std::string& file) const
{
    auto it = effects_.find(file);
    return it != effects_.end() && it->second;
}

void Audio::preloadMusic(const std::string& file)
{
    if (openDevice()) music(file);
}

void Audio::playMusic(const std::string& file, bool loop)
{
    currentMusic_ = file;
    musicLoop_ = loop;
    state_ = MusicState::Playing;
    musicHeard_ = false;
    if (!openDevice()) return;
    Mix_HaltMusic();
    Mix_Music* m = music(file);
    if (!m) return;
    if (Mix_PlayMusic(m, loop ? -1 : 1) != 0) {
        kf::log("cannot play music %s: %s", file.c_str(), Mix_GetError());
        return;
    }
    Mix_VolumeMusic(mixVolume(musicVolume_));
    musicHeard_ = true;
}

void Audio::stopMusic()
{
    state_ = MusicState::Stopped;
    musicHeard_ = false;
    if (open_) Mix_HaltMusic();
}

void Audio::pauseMusic()
{
    if (state_ != MusicState::Playing) return;
    state_ = MusicState::Paused;
    if (open_) Mix_PauseMusic();
}

void Audio::resumeMusic()
{
    if (state_ != MusicState::Paused) return;
    state_ = MusicState::Playing;
    if (open_) Mix_ResumeMusic();
}

bool Audio::isMusicPlaying() const
{
    if (state_ != MusicState::Playing) return false;
    // A track played once ends by itself; an endless one (or one that never
    // reached the device) counts as playing until stopped.
    if (musicHeard_ && !musicLoop_ && open_ && !Mix_PlayingMusic()) return false;
    return true;
}

void Audio::setMusicVolume(float v)
{
    musicVolume_ = clampVolume(v);
    if (open_) Mix_VolumeMusic(mixVolume(musicVolume_));
}

void Audio::setEffectsVolume(float v)
{
    effectsVolume_ = clampVolume(v);
    if (open_) Mix_Volume(-1, mixVolume(effectsVolume_));
}

void Audio::reset()
{
    stopMusic();
    currentMusic_.clear();
    musicLoop_ = true;
    clearEffectsStarted();
}

void Audio::clearEffectsStarted()
{
    effectsStarted_.clear();
    effectsCount_ = 0;
}

void Audio::shutdown()
{
    triedOpen_ = false;  // a later call tries the device again
    if (!open_) return;
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : effects_)
        if (chunk) Mix_FreeChunk(chunk);
    for (auto& [name, m] : musics_)
        if (m) Mix_FreeMusic(m);
    effects_.clear();
    musics_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
    state_ = MusicState::Stopped;
}

}  // namespace kf
