#pragma once
// Sound effects and background music through SDL2_mixer.
//
// The device is opened on first use. When no audio device can be opened (a
// machine without sound, a broken driver) that is logged once and every call
// still behaves as far as the game can tell: requests are recorded, the music
// state (playing, paused) is kept, nothing is heard. Headless runs use SDL's
// "dummy" driver (SDL_AUDIODRIVER=dummy), which opens and mixes silently.
//
// Files are found through the asset search path. A missing or undecodable
// file is logged once per name and skipped; the request is still recorded. A
// file that decodes but is damaged (an Ogg or MP3 file cut short) is logged
// once too, and what it holds is played.
//
// The record (for tests): the last kEffectRecordSize playEffect requests in
// order with a count of all of them, and the music last asked for with its
// state. It is bounded, so a long session does not grow it. Used on the game
// thread only.
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace kf {

// Empty when the bytes of an Ogg or MP3 file are whole as far as their own
// framing tells (every Ogg page complete up to the end-of-stream page; every
// MPEG frame complete); otherwise what is wrong. Other formats are not looked
// at and yield "".
std::string soundFileProblem(std::string_view bytes);

class Audio {
public:
    static Audio* getInstance();

    // Plays `file` once, on a free channel, at the effects volume (also at
    // volume 0: it is started, silently).
    void playEffect(const std::string& file);
    // Decodes `file` now (when a device is open) so that playing it later
    // does not; an effect is decoded once per process.
    void preloadEffect(const std::string& file);
    // Whether `file` has been decoded (preloaded or played).
    bool isEffectLoaded(const std::string& file) const;
    void preloadMusic(const std::string& file);
    // Replaces what is playing. loop: endless, else once.
    void playMusic(const std::string& file, bool loop = true);
    void stopMusic();
    void pauseMusic();
    void resumeMusic();
    // True from playMusic until stopMusic (or the end of a track played
    // once); false while paused.
    bool isMusicPlaying() const;
    bool isMusicPaused() const { return state_ == MusicState::Paused; }

    // 0..1 (clamped). The effects volume applies to effects started later
    // and to those still sounding.
    void setMusicVolume(float v);
    float getMusicVolume() const { return musicVolume_; }
    void setEffectsVolume(float v);
    float getEffectsVolume() const { return effectsVolume_; }
    // The player's own loudness for music and effects (0..1, clamped; the
    // desktop program's settings): what is heard is the volume above times
    // this gain, so the game's switch still silences and restores.
    void setGains(float music, float effects);
    float getMusicGain() const { return musicGain_; }
    float getEffectsGain() const { return effectsGain_; }

    // The output device went away (unplugged, the sound server restarted):
    // the mixer is closed and the default device opened again, now or, when
    // there is none, at the next deviceAdded(). Music that was playing
    // starts again from its beginning, paused music stays paused; what was
    // asked meanwhile is kept as without a device. The game goes on either
    // way.
    void deviceLost();
    // A device appeared: without an open one, try again.
    void deviceAdded();

    // Whether sound actually reaches a device.
    bool isDeviceOpen();

    // The record: the most recent effect requests, oldest first (at most
    // kEffectRecordSize), and how many were made since the last clear.
    static constexpr size_t kEffectRecordSize = 256;
    std::vector<std::string> getEffectsStarted() const
    {
        return {effectsStarted_.begin(), effectsStarted_.end()};
    }
    size_t getEffectsStartedCount() const { return effectsCount_; }
    // Forgets the effect requests only (music and volumes stay).
    void clearEffectsStarted();
    const std::string& getCurrentMusic() const { return currentMusic_; }
    bool isCurrentMusicLooping() const { return musicLoop_; }
    // Forgets the record and stops the music (tests start from here).
    void reset();

    // Frees everything and closes the device (at exit).
    void shutdown();

private:
    enum class MusicState { Stopped, Playing, Paused };
    Audio() = default;
    bool openDevice();
    void closeDevice();
    void applyVolumes();
    void restartMusic(bool paused);
    Mix_Chunk* effect(const std::string& file);
    Mix_Music* music(const std::string& file);

    bool triedOpen_ = false;
    bool sdlAudio_ = false;  // SDL's audio subsystem is started
    bool open_ = false;
    std::map<std::string, Mix_Chunk*> effects_;  // null: could not be loaded
    std::map<std::string, Mix_Music*> musics_;
    float musicVolume_ = 1, effectsVolume_ = 1;
    float musicGain_ = 1, effectsGain_ = 1;
    MusicState state_ = MusicState::Stopped;
    bool musicLoop_ = true;
    bool musicHeard_ = false;  // the current track really plays on the device
    std::string currentMusic_;
    std::deque<std::string> effectsStarted_;
    size_t effectsCount_ = 0;
};

}  // namespace kf
