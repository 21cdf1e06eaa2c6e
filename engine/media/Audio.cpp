/*
 * Plays sound effects and one music track through SDL_mixer, opening the device on demand and
 * keeping the requested state when nothing can be heard. playEffect and playMusic first update the
 * record or the music state, then go through openDevice and fetch the sound from a per-name cache
 * that loadOnce fills after checking the file's framing. deviceLost and deviceAdded reopen the
 * mixer and use the kept name, loop flag and state to start the music again. Cached sounds live
 * only as long as the open mixer, so closeDevice frees them before closing it.
 */
#include "engine/media/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

namespace kf {

namespace {

// Expects v in 0..1 and rounds to the mixer's 0..128 steps: 0.3 gives 38.4, so 38.
int mixVolume(float v)
{
    return static_cast<int>(std::lround(v * MIX_MAX_VOLUME));
}

float clampVolume(float v)
{
    // NaN passes through std::clamp unchanged and would reach lround, so it becomes silence here.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// The cast matters where char is signed: a 0xFF byte would otherwise widen to a huge value and
// break comparisons and sums.
unsigned byteAt(std::string_view b, size_t i)
{
    return static_cast<unsigned char>(b[i]);
}

// Walks the pages from the first byte by their stated lengths; returns an empty string when the
// last page ends exactly at the end of the data and carries the end-of-stream flag.
std::string oggProblem(std::string_view b)
{
    size_t pos = 0, pages = 0;
    bool ended = false;
    while (pos < b.size()) {
        if (b.size() - pos < 27) return "cut short in the header of page " + std::to_string(pages + 1);
        if (b.substr(pos, 4) != "OggS") return "no Ogg page at byte " + std::to_string(pos);
        size_t segments = byteAt(b, pos + 26);
        if (b.size() - pos < 27 + segments)
            return "cut short in the header of page " + std::to_string(pages + 1);
        // The segment table holds one length byte per segment and their sum is the page body. Two
        // segments of 255 and 10 bytes give a body of 265 and a page of 27 + 2 + 265 = 294 bytes.
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += byteAt(b, pos + 27 + i);
        size_t length = 27 + segments + body;
        if (b.size() - pos < length) return "cut short in page " + std::to_string(pages + 1);
        // Overwritten on every page, so only the last page's flag decides the result.
        ended = (byteAt(b, pos + 5) & 4) != 0;
        pos += length;
        ++pages;
    }
    if (!ended) return "cut short: no end-of-stream page after " + std::to_string(pages) + " pages";
    return {};
}

// Length in bytes of the MPEG audio frame whose header starts at b[pos]; 0
// when there is no header that tells its length there.
size_t mpegFrameLength(std::string_view b, size_t pos)
{
    // pos must not exceed b.size(), or the unsigned subtraction wraps. The sync pattern is eleven
    // set bits: all of the first byte and the top three of the second.
    if (b.size() - pos < 4 || byteAt(b, pos) != 0xFF || (byteAt(b, pos + 1) & 0xE0) != 0xE0) return 0;
    unsigned version = (byteAt(b, pos + 1) >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    unsigned layer = (byteAt(b, pos + 1) >> 1) & 3;    // 1: III, 2: II, 3: I
    unsigned rateIndex = byteAt(b, pos + 2) >> 4;
    unsigned sampleIndex = (byteAt(b, pos + 2) >> 2) & 3;
    unsigned padding = (byteAt(b, pos + 2) >> 1) & 1;
    // Reserved values and rate index 0, which states no bitrate, give no length. Rejecting rate
    // index 15 and sample index 3 also keeps the table lookups below in bounds.
    if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3) return 0;
    static const unsigned kRates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2 layers II, III
    };
    static const unsigned kSampleRates[3] = {44100, 48000, 32000};
    bool mpeg1 = version == 3;
    unsigned table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    unsigned long bitrate = kRates[table][rateIndex] * 1000ul;
    // MPEG 2 halves and MPEG 2.5 quarters the MPEG 1 rate: 44100 becomes 22050 or 11025.
    unsigned long sampleRate = kSampleRates[sampleIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    if (layer == 3) return (12 * bitrate / sampleRate + padding) * 4;
    if (layer == 1 && !mpeg1) return 72 * bitrate / sampleRate + padding;
    // MPEG 1 layer III at 128 kbit/s and 44100 Hz: 144 * 128000 / 44100 rounds down to 417 bytes,
    // or 418 with padding.
    return 144 * bitrate / sampleRate + padding;
}

// Skips a leading ID3 tag, then steps from frame to frame by computed length. After at least one
// whole frame, bytes that are not a frame header end the walk without a complaint, so trailing
// tags are accepted.
std::string mp3Problem(std::string_view b)
{
    size_t pos = 0;
    if (b.size() >= 10 && b.substr(0, 3) == "ID3") {
        // ID3v2 tag: a syncsafe size, and a footer when flag 0x10 is set.
        size_t size = (byteAt(b, 6) << 21) | (byteAt(b, 7) << 14) | (byteAt(b, 8) << 7) | byteAt(b, 9);
        // Each size byte carries 7 bits and the 10-byte tag header is not counted: size bytes 0,
        // 0, 2, 1 mean 257, so frames start at 267, or 277 with a footer.
        pos = 10 + size + ((byteAt(b, 5) & 0x10) ? 10 : 0);
        if (pos > b.size()) return "cut short in its ID3 tag";
    }
    size_t frames = 0;
    while (pos < b.size()) {
        size_t length = mpegFrameLength(b, pos);
        if (length == 0) break;
        if (b.size() - pos < length) return "cut short in frame " + std::to_string(frames + 1);
        pos += length;
        ++frames;
    }
    if (frames == 0) return "no MPEG audio frame";
    // A header cut off at the very end.
    if (pos < b.size() && b.size() - pos < 4 && byteAt(b, pos) == 0xFF)
        return "cut short after frame " + std::to_string(frames);
    return {};
}

}  // namespace

// Chooses the check by the leading bytes, not by the file name's extension.
std::string soundFileProblem(std::string_view b)
{
    if (b.size() >= 4 && b.substr(0, 4) == "OggS") return oggProblem(b);
    if ((b.size() >= 3 && b.substr(0, 3) == "ID3") ||
        (b.size() >= 2 && byteAt(b, 0) == 0xFF && (byteAt(b, 1) & 0xE0) == 0xE0))
        return mp3Problem(b);
    return {};
}

Audio* Audio::getInstance()
{
    // Never deleted, so no destructor runs at exit; shutdown() is what releases the device and the
    // sounds.
    static Audio* instance = new Audio();
    return instance;
}

bool Audio::openDevice()
{
    // A failed attempt is remembered too, so later requests neither retry nor log again until
    // deviceLost, deviceAdded or shutdown clears triedOpen_.
    if (triedOpen_) return open_;
    triedOpen_ = true;
    // The subsystem stays up once started, also when no device opens: it
    // is what reports a device plugged in later.
    if (!sdlAudio_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            kf::log("audio unavailable: %s", SDL_GetError());
            return false;
        }
        sdlAudio_ = true;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        kf::log("audio unavailable: %s", Mix_GetError());
        Mix_Quit();
        return false;
    }
    Mix_AllocateChannels(16);
    // Must be set before applyVolumes, which does nothing while open_ is false. The channels are
    // allocated first because Mix_Volume(-1) reaches only existing ones.
    open_ = true;
    applyVolumes();
    return true;
}

void Audio::applyVolumes()
{
    if (!open_) return;
    // Channel -1 means all channels, so effects already sounding change as well.
    Mix_Volume(-1, mixVolume(effectsVolume_ * effectsGain_));
    Mix_VolumeMusic(mixVolume(musicVolume_ * musicGain_));
}

// Frees the sounds (they are decoded for the device's format) and closes
// the mixer; the music's state is kept.
void Audio::closeDevice()
{
    if (!open_) return;
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : effects_)
        if (chunk) Mix_FreeChunk(chunk);
    for (auto& [name, m] : musics_)
        if (m) Mix_FreeMusic(m);
    // Emptying the maps drops the freed pointers and also the null entries, so a file that failed
    // before is tried again after reopening.
    effects_.clear();
    musics_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    open_ = false;
    musicHeard_ = false;
}

// Needs an open device. Reloads the track if closeDevice freed it, and leaves state_ alone because
// the caller's state still holds.
void Audio::restartMusic(bool paused)
{
    Mix_Music* m = music(currentMusic_);
    if (!m || Mix_PlayMusic(m, musicLoop_ ? -1 : 1) != 0) return;
    musicHeard_ = true;
    if (paused) Mix_PauseMusic();
}

void Audio::deviceLost()
{
    // Read before closeDevice clears musicHeard_; afterwards a track played once that had already
    // ended would count as playing and be started again.
    const bool playing = isMusicPlaying(), paused = isMusicPaused();
    kf::log("audio device lost: opening the default one again");
    closeDevice();
    triedOpen_ = false;
    if (openDevice() && (playing || paused) && !currentMusic_.empty()) restartMusic(paused);
}

void Audio::deviceAdded()
{
    if (open_) return;
    const bool playing = isMusicPlaying(), paused = isMusicPaused();
    triedOpen_ = false;
    if (openDevice() && (playing || paused) && !currentMusic_.empty()) restartMusic(paused);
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
    if (path.empty()) {
        kf::log("sound file not found: %s", file.c_str());
    } else {
        std::string problem = soundFileProblem(FileUtils::getInstance()->getFileData(path));
        if (!problem.empty()) kf::log("damaged %s file %s: %s", what, file.c_str(), problem.c_str());
        if (!(sound = load(path.c_str())))
            kf::log("cannot load %s %s: %s", what, file.c_str(), Mix_GetError());
    }
    // Null is stored as well, which is what keeps a bad file from being searched for and logged on
    // every request.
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
    // Dropping the oldest entry keeps the record at 256 names while the count goes on: after 300
    // requests it holds the 45th to the 300th.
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
    Mix_Volume(channel, mixVolume(effectsVolume_ * effectsGain_));
}

void Audio::preloadEffect(const std::string& file)
{
    if (openDevice()) effect(file);
}

bool Audio::isEffectLoaded(const std::string& file) const
{
    auto it = effects_.find(file);
    // A null entry marks a failed load and counts as not loaded.
    return it != effects_.end() && it->second;
}

void Audio::preloadMusic(const std::string& file)
{
    if (openDevice()) music(file);
}

void Audio::playMusic(const std::string& file, bool loop)
{
    // Recorded before the device is tried, so music asked for without a device can be started by
    // deviceAdded.
    currentMusic_ = file;
    musicLoop_ = loop;
    state_ = MusicState::Playing;
    musicHeard_ = false;
    if (!openDevice()) return;
    // Halting before loading silences the old track even when the new file cannot be loaded.
    Mix_HaltMusic();
    Mix_Music* m = music(file);
    if (!m) return;
    if (Mix_PlayMusic(m, loop ? -1 : 1) != 0) {
        kf::log("cannot play music %s: %s", file.c_str(), Mix_GetError());
        return;
    }
    Mix_VolumeMusic(mixVolume(musicVolume_ * musicGain_));
    musicHeard_ = true;
}

void Audio::stopMusic()
{
    // currentMusic_ keeps its name; the Stopped state is what prevents a restart when the device
    // changes.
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
    applyVolumes();
}

void Audio::setEffectsVolume(float v)
{
    effectsVolume_ = clampVolume(v);
    applyVolumes();
}

void Audio::setGains(float music, float effects)
{
    // Gains multiply the volumes: volume 0.5 with gain 0.5 is 0.25, mixer level 32.
    musicGain_ = clampVolume(music);
    effectsGain_ = clampVolume(effects);
    applyVolumes();
}

// Volumes, gains, loaded sounds and the open device are kept.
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
    // The mixer must close before the SDL audio subsystem it runs on is shut down.
    closeDevice();
    if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudio_ = false;
    state_ = MusicState::Stopped;
}

}  // namespace kf
