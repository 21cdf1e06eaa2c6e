// Sound by number: the effect table and the two music tracks.
#include "engine/media/Audio.h"
#include "game/state/Data.h"

namespace {

// Effect n is kEffectFiles[n - 1].
const char* const kEffectFiles[] = {
    "soundnew/BigButtonClick.ogg",
    "soundnew/itemcannotuse.ogg",
    "soundnew/scroll.ogg",
    "soundnew/UnLock.ogg",
    "soundnew/itemuse.ogg",
    "soundnew/Levelupcaster.ogg",
    "soundnew/ReceiveGold.ogg",
    "soundnew/GoblinMerchantWhat2.ogg",
    "soundnew/GoodJob.ogg",
    "soundnew/HeroDropItem1.ogg",
    "soundnew/ClanInvitation.ogg",
    "soundnew/OrcBurrowBattleStationsWhat1.ogg",
    "soundnew/ZigguratMissileLaunch1.ogg",
    "soundnew/ZigguratMissileHit1.ogg",
    "soundnew/BristleBackMissileLaunch1.ogg",
    "soundnew/HeadHunterMissileHit1.ogg",
    "soundnew/RainOfFireTarget1.ogg",
    "soundnew/VolcanoLoop.ogg",
    "soundnew/Earthquake.ogg",
    "soundnew/BlizzardTarget2.ogg",
    "soundnew/LightningBolt.ogg",
    "soundnew/LightningShieldTarget.ogg",
    "soundnew/LightningShieldTarget.ogg",
    "soundnew/SecretFound.ogg",
    "soundnew/FlameStrikeTargetWaveNonLoop1.ogg",
    "soundnew/QuestFailed.ogg",
    "soundnew/FlameStrikeBirth1.ogg",
    "soundnew/QuestFailed.ogg",
    "soundnew/BlizzardTarget3.ogg",
    "soundnew/ManaPotion.ogg",
    "soundnew/GenericWarningNoMana1.ogg",
    "soundnew/MapPing.ogg",
    "soundnew/ArrowAttack1.ogg",
    "soundnew/ArrowImpact.ogg",
    "soundnew/FrostBoltLaunch1.ogg",
    "soundnew/FrostBoltHit1.ogg",
    "soundnew/SlowTarget.ogg",
    "soundnew/FreezingBreathTarget1.ogg",
    "soundnew/BreathOfFrost1.ogg",
    "soundnew/BreathOfFire1.ogg",
    "soundnew/ReviveHuman.ogg",
};
// Taken from the table itself, so the range check in playEffect follows it. The assertion stops
// the build when the number of entries changes, because adding or dropping one in the middle
// renumbers every effect behind it.
constexpr int kEffectCount = static_cast<int>(sizeof kEffectFiles / sizeof kEffectFiles[0]);
static_assert(kEffectCount == 41);

}  // namespace

// Effect 1 reads index 0 and effect 41 index 40; any other number plays nothing and is not
// reported.
void Data::playEffect(int n)
{
    if (n < 1 || n > kEffectCount) return;
    kf::Audio::getInstance()->playEffect(kEffectFiles[n - 1]);
}

// Walks the whole table, so a file listed under two numbers (22 and 23, or 26 and 28) is asked for
// twice.
void Data::preloadEffects()
{
    kf::Audio* audio = kf::Audio::getInstance();
    for (const char* file : kEffectFiles) audio->preloadEffect(file);
}

// A paused track counts as playing, so a later call with another number neither resumes nor
// replaces it.
void Data::playMusic(int n)
{
    kf::Audio* audio = kf::Audio::getInstance();
    // The first track asked for keeps playing for the whole run.
    if (audio->isMusicPlaying() || audio->isMusicPaused()) return;
    // Only 0 selects the first file; every other number, negative ones included, selects the
    // second.
    const char* track = n == 0 ? "soundnew/main1.mp3" : "soundnew/OrcX1.mp3";
    audio->preloadMusic(track);
    audio->playMusic(track, true);
}

// Changes the two volumes and nothing else: no track is stopped here, and the musicOn flag is left
// to the caller, which flips it first (see Start::clickMusic).
void Data::setSoundOn(bool on)
{
    float v = on ? 1.0f : 0.0f;
    kf::Audio::getInstance()->setMusicVolume(v);
    kf::Audio::getInstance()->setEffectsVolume(v);
}
