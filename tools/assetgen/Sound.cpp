/*
 * Synthesises short effects and two looping tunes as mono float samples, and packs such samples
 * into Ogg Vorbis or MP3 bytes. An effect is built by layering voices, each a function of its own
 * local time, into a Buf, then scaling the sum with normalize. The tunes are layered the same way
 * but fold their tail back to the start and set their own level. Noise and Osc carry state from
 * one sample to the next, so the order in which voices are added is part of the sound. The
 * encoders share nothing with the synthesis except the sample vector and rate handed to them.
 */
#include "Sound.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "Draw.h"

namespace assetgen {
namespace {

constexpr double kRate = kSoundRate;
constexpr double kTau = 2 * M_PI;

// Starts silent and sums voices in, so layers may overlap freely and the total may exceed 1 until
// it is normalised.
struct Buf {
    std::vector<float> s;
    explicit Buf(double seconds) : s(size_t(seconds * kRate), 0.f) {}
    size_t n() const { return s.size(); }
    // Adds `voice(t)` (t in seconds from `start`) for `len` seconds.
    void add(double start, double len, const std::function<double(double)>& voice)
    {
        // The end is clamped to the buffer, so a voice that runs too long is cut off. The start is
        // rounded down to a whole sample, so the first t can fall a hair below zero, which env
        // answers with 0. The voice runs before add returns, so lambdas may capture the caller's
        // locals by reference.
        size_t a = size_t(std::max(0.0, start) * kRate), b = std::min(n(), size_t((start + len) * kRate));
        for (size_t i = a; i < b; ++i) s[i] += float(voice(double(i) / kRate - start));
    }
};

// Rises in a straight line to 1 over `attack`, then falls to about 0.37 after each further `decay`
// seconds. It doesn't reach zero, so the voice length decides where the sound stops.
double env(double t, double attack, double decay)
{
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// These three take phase in cycles, not radians, and repeat every whole cycle: phase 0.25 gives
// tri 0, sq 1 and saw 0.5. Callers with a steady pitch pass t times the frequency.
double tri(double ph) { return 2 * std::abs(2 * (ph - std::floor(ph + 0.5))) - 1; }
double sq(double ph) { return ph - std::floor(ph) < 0.5 ? 1 : -1; }
double saw(double ph) { return 2 * (ph - std::floor(ph + 0.5)); }

// Noise with a one-pole low-pass (cut 0..1) evaluated sample by sample.
struct Noise {
    Rng rng;
    // Filter memory. Voices sharing one Noise continue from where the last left off, both here and
    // in the random sequence.
    double lp = 0, hpPrev = 0, hpOut = 0;
    explicit Noise(uint64_t seed) : rng(seed) {}
    double white() { return rng.uniform() * 2 - 1; }
    // A cut of 1 passes the noise unchanged. Smaller cuts sound duller and also quieter, hence the
    // gains of 3 to 5 where callers use very low cuts.
    double low(double cut)
    {
        lp += cut * (white() - lp);
        return lp;
    }
    // Responds to the change between samples, so a steady level dies away. hpPrev must be
    // overwritten last, since the output needs the old value.
    double high(double k)
    {
        double x = white();
        hpOut = k * (hpOut + x - hpPrev);
        hpPrev = x;
        return hpOut;
    }
};

// A phase accumulator for swept tones.
struct Osc {
    double ph = 0;
    // Call once per sample, in time order. Summing f / kRate keeps the wave continuous while f
    // moves; multiplying a changing f by t would bend the pitch further than f says.
    double step(double f)
    {
        ph += f / kRate;
        return ph;
    }
};

// The overtones at 2.76 and 5.4 times f are not whole multiples, which gives the metallic ring.
// They carry an extra decay on top of the shared envelope: with decay 0.25 the second partial
// fades at a rate of 4 + 8 = 12 per second, the fundamental at 4.
double bell(double t, double f, double decay)
{
    return (std::sin(kTau * f * t) + 0.5 * std::sin(kTau * f * 2.76 * t) * std::exp(-t / (decay * 0.5)) +
            0.25 * std::sin(kTau * f * 5.4 * t) * std::exp(-t / (decay * 0.3))) *
           env(t, 0.002, decay);
}

// Scales the loudest sample to `peak` before fading, and leaves a silent buffer alone rather than
// divide by zero.
void normalize(std::vector<float>& s, double peak)
{
    float m = 0;
    for (float v : s) m = std::max(m, std::abs(v));
    if (m > 0)
        for (float& v : s) v = float(v / m * peak);
    // Short fade at both ends: no clicks.
    size_t f = std::min(s.size() / 4, size_t(kRate * 0.004));
    // The length is capped at a quarter of the buffer, so the two fades can't meet. At i = 0 the
    // first and last samples become exactly 0; with fewer than four samples the loop doesn't run.
    for (size_t i = 0; i < f; ++i) {
        s[i] *= float(i) / float(f);
        s[s.size() - 1 - i] *= float(i) / float(f);
    }
}

// Equal temperament: 0 is 440 Hz, 3 is about 523 Hz, and -12 is 220 Hz.
double noteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

}  // namespace

// Each recipe returns from its own branch, and a name that matches none yields an empty vector.
// The parameter `f` changes meaning with the recipe: a variant number for buzz, a pitch for chime,
// a size for frost.
std::vector<float> synthEffect(const Entry& e)
{
    const std::string& r = e.recipe;
    double f = e.num("f", 1);
    // Seeding from the name makes an entry come out the same on each run, while entries sharing a
    // noisy recipe can still differ.
    uint64_t seed = hashName(e.name);
    Noise nz(seed);
    if (r == "click") {
        Buf b(0.12);
        b.add(0, 0.12, [&](double t) { return std::sin(kTau * 1400 * t) * env(t, 0.001, 0.012) + 0.7 * std::sin(kTau * 520 * t) * env(t, 0.001, 0.03); });
        b.add(0, 0.01, [&](double t) { return nz.white() * env(t, 0.0005, 0.003) * 0.6; });
        normalize(b.s, 0.8);
        return b.s;
    }
    if (r == "buzz") {
        Buf b(f == 2 ? 0.45 : 0.3);
        int count = f == 2 ? 3 : 2;
        for (int i = 0; i < count; ++i)
            b.add(i * 0.13, 0.12, [&, i](double t) { return sq(t * (200 - i * 25)) * 0.5 * env(t, 0.005, 0.06) + saw(t * (100 - i * 12)) * 0.3 * env(t, 0.005, 0.06); });
        normalize(b.s, 0.6);
        return b.s;
    }
    if (r == "swish" || r == "whoosh") {
        double len = r == "swish" ? 0.28 : 0.6;
        Buf b(len);
        double cut0 = r == "swish" ? 0.15 : 0.05;
        b.add(0, len, [&](double t) {
            double k = t / len;
            // One half-sine drives both brightness and loudness, so the sweep is brightest and
            // loudest in the middle and silent at both ends.
            double shape = std::sin(M_PI * k);
            return nz.low(cut0 + 0.4 * shape) * shape * shape;
        });
        normalize(b.s, 0.7);
        return b.s;
    }
    if (r == "unlock") {
        Buf b(0.6);
        b.add(0, 0.05, [&](double t) { return nz.white() * env(t, 0.001, 0.01) + std::sin(kTau * 900 * t) * env(t, 0.001, 0.02); });
        int notes[] = {3, 7, 10, 15};
        for (int i = 0; i < 4; ++i) b.add(0.08 + i * 0.08, 0.45, [&, i](double t) { return tri(t * noteHz(notes[i])) * env(t, 0.005, 0.12) * 0.6; });
        normalize(b.s, 0.75);
        return b.s;
    }
    if (r == "chime") {
        Buf b(0.7);
        b.add(0, 0.7, [&](double t) { return bell(t, f, 0.25); });
        b.add(0.07, 0.6, [&](double t) { return 0.6 * bell(t, f * 1.5, 0.2); });
        normalize(b.s, 0.7);
        return b.s;
    }
    if (r == "levelup") {
        Buf b(0.9);
        int notes[] = {3, 7, 10, 15, 19};
        for (int i = 0; i < 5; ++i)
            b.add(i * 0.09, i == 4 ? 0.45 : 0.2, [&, i](double t) { return (sq(t * noteHz(notes[i])) * 0.3 + tri(t * noteHz(notes[i]) * 2) * 0.4) * env(t, 0.004, i == 4 ? 0.2 : 0.08); });
        b.add(0.45, 0.45, [&](double t) { return bell(t, 1760, 0.15) * 0.4; });
        normalize(b.s, 0.75);
        return b.s;
    }
    if (r == "coins") {
        Buf b(0.7);
        Rng rng(seed);
        for (int i = 0; i < 6; ++i) {
            // Start is drawn before pitch; changing the order or number of draws changes the sound
            // for the same seed.
            double start = i * 0.07 + rng.range(0, 0.02), fr = rng.range(1800, 2600);
            b.add(start, 0.3, [=](double t) { return bell(t, fr, 0.08); });
        }
        normalize(b.s, 0.7);
        return b.s;
    }
    if (r == "voice") {
        Buf b(0.45);
        Osc o;
        b.add(0, 0.45, [&](double t) {
            double k = t / 0.45;
            double fr = f * (1 + 0.6 * k * k) * (1 + 0.03 * std::sin(kTau * 6 * t));
            double ph = o.step(fr);
            double v = saw(ph) * 0.5 + std::sin(kTau * ph * 3) * 0.3 + std::sin(kTau * ph * 5) * 0.15;
            // The argument reaches pi at k = 1 / 1.2, so the voice has died away by 0.375 s and
            // the rest of the buffer is silent.
            return v * std::sin(M_PI * std::min(1.0, k * 1.2));
        });
        normalize(b.s, 0.6);
        return b.s;
    }
    if (r == "fanfare") {
        Buf b(1.0);
        double ratios[] = {1, 1.25, 1.5, 2};
        for (int i = 0; i < 4; ++i) {
            double len = i == 3 ? 0.55 : 0.14;
            double fr = f * ratios[i];
            b.add(i * 0.13, len, [=](double t) {
                return (saw(t * fr) * 0.35 + sq(t * fr) * 0.15 + std::sin(kTau * fr * 2 * t) * 0.2) * env(t, 0.01, i == 3 ? 0.3 : 0.1);
            });
        }
        normalize(b.s, 0.75);
        return b.s;
    }
    if (r == "drop") {
        Buf b(0.5);
        // The heard pitch is the slope of the phase, 160 - 400t, so it falls from 160 Hz to 80 Hz
        // over the 0.2 s, not to 120.
        b.add(0, 0.2, [&](double t) { return std::sin(kTau * (160 - 200 * t) * t) * env(t, 0.002, 0.05); });
        b.add(0.05, 0.45, [&](double t) { return bell(t, 1320, 0.12) * 0.5; });
        normalize(b.s, 0.7);
        return b.s;
    }
    if (r == "horn") {
        Buf b(1.1);
        Osc o;
        // Low-pass memory for the voice below; it lives outside the lambda so that it survives
        // from sample to sample.
        double lp = 0;
        b.add(0, 1.1, [&](double t) {
            double fr = t < 0.35 ? 110 : 147;
            double v = saw(o.step(fr)) + 0.5 * saw(o.ph * 1.005);
            lp += 0.12 * (v - lp);
            return lp * std::min(1.0, t / 0.12) * std::min(1.0, (1.1 - t) / 0.25);
        });
        normalize(b.s, 0.7);
        return b.s;
    }
    if (r == "zap") {
        Buf b(0.3);
        Osc o;
        b.add(0, 0.3, [&](double t) {
            // Falls from 2.4f at the start towards 0.4f, with Osc keeping the phase continuous on
            // the way.
            double fr = f * 2 * std::exp(-t * 9) + f * 0.4;
            double ph = o.step(fr);
            return std::sin(kTau * ph + 2 * std::sin(kTau * ph * 0.5)) * env(t, 0.003, 0.1);
        });
        normalize(b.s, 0.7);
        return b.s;
    }
    if (r == "zaphit") {
        Buf b(0.35);
        Rng rng(seed);
        b.add(0, 0.35, [&](double t) {
            double crack = rng.uniform() < 0.08 ? nz.white() : 0;
            return (nz.white() * 0.5 + crack) * env(t, 0.001, 0.08) + std::sin(kTau * 90 * t) * env(t, 0.001, 0.1) * 0.5;
        });
        normalize(b.s, 0.75);
        return b.s;
    }
    if (r == "twang") {
        // Karplus-Strong plucked string plus a short air swish.
        double fr = f == 2 ? 260 : 190;
        Buf b(0.45);
        size_t period = size_t(kRate / fr);
        std::vector<double> line(period);
        for (auto& v : line) v = nz.white();
        // The delay line holds one period of noise. Each pass replaces a sample with slightly less
        // than the average of itself and its neighbour, so high overtones die first and the tone
        // mellows as it fades. This writes the buffer directly, so the air swish has to be added
        // afterwards.
        for (size_t i = 0; i < b.n(); ++i) {
            size_t k = i % period;
            double next = line[(k + 1) % period];
            double out = line[k];
            line[k] = 0.996 * 0.5 * (out + next);
            b.s[i] = float(out);
        }
        b.add(0, 0.15, [&](double t) { return nz.low(0.3) * env(t, 0.01, 0.05) * 0.8; });
        normalize(b.s, 0.7);
        return b.s;
    }
    if (r == "thud") {
        Buf b(0.25);
        // The phase slope is f * (1 - 3t), so the pitch drops from f to a quarter of f by 0.25 s.
        b.add(0, 0.25, [&](double t) { return std::sin(kTau * f * (1 - t * 1.5) * t) * env(t, 0.001, 0.06); });
        b.add(0, 0.03, [&](double t) { return nz.low(0.5) * env(t, 0.0005, 0.008); });
        normalize(b.s, 0.8);
        return b.s;
    }
    if (r == "fireball") {
        Buf b(1.1);
        b.add(0, 0.5, [&](double t) { double k = t / 0.5; return nz.low(0.05 + 0.3 * k) * k; });
        b.add(0.45, 0.65, [&](double t) { return nz.low(0.08) * env(t, 0.003, 0.2) * 1.6 + std::sin(kTau * 55 * t) * env(t, 0.003, 0.25); });
        normalize(b.s, 0.8);
        return b.s;
    }
    if (r == "rumble") {
        double len = f < 40 ? 1.6 : 2.0;
        Buf b(len);
        b.add(0, len, [&](double t) {
            double k = t / len;
            // Full level is reached a sixth of the way in and held until two thirds, then it ramps
            // to silence.
            double shape = std::min(1.0, k * 6) * std::min(1.0, (1 - k) * 3);
            return (nz.low(0.02) * 4 + std::sin(kTau * f * t) * 0.3 * (1 + std::sin(kTau * 3 * t))) * shape;
        });
        normalize(b.s, 0.75);
        return b.s;
    }
    if (r == "frost") {
        // Size sets both length and density: f = 1 gives 0.65 s with 11 bells, f = 2 gives 0.9 s
        // with 14.
        double len = 0.4 + 0.25 * f;
        Buf b(len);
        Rng rng(seed);
        for (int i = 0; i < 8 + int(f) * 3; ++i) {
            double start = rng.range(0, len * 0.6), fr = rng.range(2200, 4200);
            b.add(start, 0.25, [=](double t) { return bell(t, fr, 0.05) * 0.4; });
        }
        b.add(0, len, [&](double t) { return nz.high(0.9) * 0.3 * std::sin(M_PI * t / len); });
        normalize(b.s, 0.65);
        return b.s;
    }
    if (r == "thunder") {
        Buf b(1.4);
        b.add(0, 0.12, [&](double t) { return nz.white() * env(t, 0.0005, 0.03); });
        b.add(0.05, 1.35, [&](double t) { return nz.low(0.03) * 5 * env(t, 0.05, 0.4); });
        normalize(b.s, 0.85);
        return b.s;
    }
    if (r == "crackle") {
        Buf b(0.8);
        Rng rng(seed);
        b.add(0, 0.8, [&](double t) {
            double k = t / 0.8;
            double click = rng.uniform() < 0.05 ? nz.white() : 0;
            // The comparison acts as a factor of 0 or 1, so the 1500 Hz tone is chopped at random,
            // sample by sample.
            return (click + sq(t * 120) * 0.15 + std::sin(kTau * 1500 * t) * 0.1 * (rng.uniform() < 0.3)) * std::sin(M_PI * k);
        });
        normalize(b.s, 0.7);
        return b.s;
    }
    if (r == "sparkle") {
        Buf b(0.9);
        int notes[] = {7, 11, 14, 19, 23, 26};
        for (int i = 0; i < 6; ++i) b.add(i * 0.07, 0.5, [&, i](double t) { return bell(t, noteHz(notes[i] + 12), 0.18) * 0.5; });
        normalize(b.s, 0.7);
        return b.s;
    }
    if (r == "fail") {
        Buf b(1.0);
        int notes[] = {-2, -3, -4, -5};
        for (int i = 0; i < 4; ++i) {
            // The last note starts at 0.6 s and asks for 0.5 s, so the end of the 1 s buffer trims
            // it.
            double len = i == 3 ? 0.5 : 0.2;
            b.add(i * 0.2, len, [&, i, len](double t) { return (tri(t * noteHz(notes[i])) * 0.6 + sq(t * noteHz(notes[i] - 12)) * 0.15) * env(t, 0.01, len * 0.6); });
        }
        normalize(b.s, 0.7);
        return b.s;
    }
    if (r == "bubble") {
        Buf b(0.6);
        Rng rng(seed);
        for (int i = 0; i < 7; ++i) {
            double start = i * 0.07, fr = rng.range(500, 900);
            // The phase slope is fr * (1 + 24t), so each bubble climbs to nearly three times its
            // starting pitch in 0.08 s.
            b.add(start, 0.08, [=](double t) { return std::sin(kTau * fr * (1 + t * 12) * t) * env(t, 0.002, 0.025); });
        }
        normalize(b.s, 0.65);
        return b.s;
    }
    if (r == "ping") {
        Buf b(0.9);
        for (int i = 0; i < 3; ++i)
            b.add(i * 0.2, 0.6, [&, i](double t) { return std::sin(kTau * 1046 * t) * env(t, 0.003, 0.18) * std::pow(0.45, i); });
        normalize(b.s, 0.7);
        return b.s;
    }
    if (r == "slowdown") {
        Buf b(0.55);
        Osc o;
        b.add(0, 0.55, [&](double t) { return (tri(o.step(420 * std::exp(-t * 3.2))) * 0.7) * env(t, 0.01, 0.25); });
        normalize(b.s, 0.65);
        return b.s;
    }
    if (r == "hiss") {
        Buf b(0.7);
        b.add(0, 0.7, [&](double t) { return nz.high(0.7) * env(t, 0.05, 0.25) * 0.8 + std::sin(kTau * 140 * t + std::sin(kTau * 7 * t)) * env(t, 0.05, 0.25) * 0.3; });
        normalize(b.s, 0.6);
        return b.s;
    }
    if (r == "breath") {
        Buf b(0.8);
        bool frost = f < 1.5;
        b.add(0, 0.8, [&](double t) {
            double shape = std::min(1.0, t / 0.1) * std::min(1.0, (0.8 - t) / 0.4);
            return (frost ? nz.high(0.8) * 0.8 : nz.low(0.08) * 3) * shape;
        });
        normalize(b.s, frost ? 0.5 : 0.7);  // bright noise overshoots when encoded
        return b.s;
    }
    if (r == "revive") {
        Buf b(1.1);
        int chord[] = {0, 4, 7, 12};
        for (int i = 0; i < 4; ++i) {
            Osc o;
            // The oscillator is captured by value, and `mutable` lets that copy advance, so each
            // chord note keeps its own phase.
            b.add(0, 1.1, [&, i, o](double t) mutable {
                double fr = noteHz(chord[i] - 9) * (1 + t * 0.5);
                return saw(o.step(fr)) * 0.2 * std::min(1.0, t / 0.4) * std::min(1.0, (1.1 - t) / 0.3);
            });
        }
        normalize(b.s, 0.65);
        return b.s;
    }
    return {};
}

// Any theme other than 0 gets the second tune. The seeds are fixed, so a theme renders the same
// each time, but an extra random draw anywhere changes all that follows.
std::vector<float> synthMusic(int theme)
{
    // 8 bars of 4 beats; theme 0 bright (C F Am G at 112 bpm), theme 1 martial
    // (Am F C G at 126 bpm) with heavier drums.
    double bpm = theme == 0 ? 112 : 126;
    double beat = 60.0 / bpm;
    int bars = 8;
    double len = bars * 4 * beat;
    // The loop lasts 32 beats, about 17.14 s at 112 bpm. The two spare seconds catch notes that
    // ring past it.
    Buf b(len + 2);
    static const int prog0[4][3] = {{3, 7, 10}, {8, 12, 15}, {0, 3, 7}, {10, 14, 17}};  // C F Am G (A=0)
    static const int prog1[4][3] = {{0, 3, 7}, {8, 12, 15}, {3, 7, 10}, {10, 14, 17}};
    const int (*prog)[3] = theme == 0 ? prog0 : prog1;
    Rng rng(theme == 0 ? 1234 : 5678);
    Noise nz(theme == 0 ? 99 : 77);
    for (int bar = 0; bar < bars; ++bar) {
        const int* ch = prog[bar % 4];
        double t0 = bar * 4 * beat;
        // Pad chord.
        for (int k = 0; k < 3; ++k) {
            double fr = noteHz(ch[k] - 12);
            b.add(t0, 4 * beat, [=](double t) {
                return (tri(t * fr) * 0.5 + sq(t * fr) * 0.08) * 0.22 * std::min(1.0, t / 0.08) * std::min(1.0, (4 * beat - t) / 0.1);
            });
        }
        // Bass on each beat (root, fifth).
        for (int q = 0; q < 4; ++q) {
            // Two octaves below the chord root, with the fifth, seven semitones up, on the second
            // and fourth beats.
            double fr = noteHz(ch[0] - 24 + (q % 2 ? 7 : 0));
            b.add(t0 + q * beat, beat, [=](double t) { return tri(t * fr) * 0.5 * env(t, 0.005, beat * 0.6); });
        }
        // Melody: eighth notes walking the chord and the scale.
        static const int scale[] = {0, 2, 3, 5, 7, 8, 10, 12, 14, 15};
        int pos = 4;
        for (int q = 0; q < 8; ++q) {
            // A rest is decided before the position moves, so the walk resumes from the last note
            // played.
            if (rng.uniform() < 0.2) continue;
            pos = std::clamp(pos + int(rng.range(-2, 3)), 0, 9);
            // The first and fifth eighths are pinned to the chord, an octave up: q = 0 takes the
            // root and q = 4 the third (4 % 3 = 1). The others follow the walk.
            int note = (q % 4 == 0) ? ch[q % 3] + 12 : scale[pos] + (theme == 0 ? 3 : 0);
            double fr = noteHz(note);
            // The last eighth is held for a full beat, so it spills half a beat into the next bar,
            // or past the loop end in the final one.
            double dur = beat * (q == 7 ? 1.0 : 0.5);
            b.add(t0 + q * beat * 0.5, dur, [=](double t) {
                double vib = 1 + 0.004 * std::sin(kTau * 5 * t);
                return (sq(t * fr * vib) * 0.12 + tri(t * fr * vib) * 0.3) * env(t, 0.01, dur * 0.7);
            });
        }
        // Drums.
        for (int q = 0; q < 8; ++q) {
            double tq = t0 + q * beat * 0.5;
            // The kick falls on beats 1 and 3 in theme 0 and on all four beats in theme 1.
            if (q % 4 == 0 || (theme == 1 && q % 2 == 0))
                b.add(tq, 0.3, [](double t) { return std::sin(kTau * (120 * std::exp(-t * 20) + 45) * t) * env(t, 0.001, 0.12) * 0.9; });
            if (q % 4 == 2)
                b.add(tq, 0.2, [&nz](double t) { return nz.white() * env(t, 0.001, 0.05) * 0.35; });
            b.add(tq, 0.05, [&nz](double t) { return nz.high(0.6) * env(t, 0.0005, 0.01) * 0.2; });
        }
    }
    // Wrap the tail past the loop point to the start so the loop is seamless.
    size_t loop = size_t(len * kRate);
    // Sample loop + i is added onto sample i, so a ringing note carries on as playback restarts.
    // The tail must stay shorter than the loop for this indexing to hold.
    for (size_t i = loop; i < b.n(); ++i) b.s[i - loop] += b.s[i];
    b.s.resize(loop);
    // Measured after the fold, since the overlap can raise the peak. normalize would not do here:
    // its end fades would leave a dip at each repeat.
    float m = 0;
    for (float v : b.s) m = std::max(m, std::abs(v));
    for (float& v : b.s) v = v / m * 0.7f;
    return b.s;
}

// Appends to `out` without clearing it, whereas encodeMp3 replaces the contents. `serial` labels
// the logical stream inside the Ogg container.
bool encodeOgg(const std::vector<float>& samples, int rate, int serial, std::string& out, std::string& error)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 1, rate, 0.4f) != 0) {
        vorbis_info_clear(&vi);
        error = "vorbis encoder set-up failed";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "keepfire assetgen");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet header, comm, code;
    // The three headers must go in first and in this order. Flushing them at once closes their
    // page, so audio begins on a fresh one as Vorbis in Ogg requires.
    vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    // A page points into memory owned by the stream state, so its bytes are copied out before the
    // next libogg call.
    auto emit = [&](ogg_page& p) {
        out.append(reinterpret_cast<const char*>(p.header), size_t(p.header_len));
        out.append(reinterpret_cast<const char*>(p.body), size_t(p.body_len));
    };
    while (ogg_stream_flush(&os, &og)) emit(og);
    size_t pos = 0;
    const size_t chunk = 1024;
    bool eos = false;
    while (!eos) {
        // 2500 samples go in as 1024, 1024, 452 and then 0. The zero-length write tells the
        // encoder the input has ended, so it can release its last blocks; empty input goes
        // straight to that step.
        size_t n = std::min(chunk, samples.size() - pos);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            std::copy(samples.begin() + long(pos), samples.begin() + long(pos + n), buf[0]);
            vorbis_analysis_wrote(&vd, int(n));
            pos += n;
        }
        // Blocks overlap and vary in size, so one chunk may yield none or several; drain them all
        // before feeding more.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    emit(og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        // If no page marked as the end came out after the final write, this pushes out what is
        // left and guarantees the loop stops.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &og)) emit(og);
            eos = true;
        }
    }
    // Torn down from dependent to owner: the block uses the DSP state, which uses `vi`, so `vi`
    // goes last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

bool encodeMp3(const std::vector<float>& samples, int rate, std::string& out, std::string& error)
{
    lame_global_flags* gf = lame_init();
    if (!gf) {
        error = "lame set-up failed";
        return false;
    }
    lame_set_in_samplerate(gf, rate);
    lame_set_out_samplerate(gf, rate);
    lame_set_num_channels(gf, 1);
    lame_set_mode(gf, MONO);
    lame_set_brate(gf, 64);
    lame_set_VBR(gf, vbr_off);
    // With the tag on, LAME reserves a first frame to be filled in after encoding; at a constant
    // bitrate the stream does without it.
    lame_set_bWriteVbrTag(gf, 0);
    lame_set_quality(gf, 5);
    // Checks and applies the settings above, so they all have to be made before it.
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        error = "lame parameters rejected";
        return false;
    }
    // LAME's worst-case size, 1.25 bytes per sample plus 7200: 1000 samples reserve 8450 bytes.
    // The constant part also leaves room for the flush.
    std::vector<unsigned char> buf(samples.size() * 5 / 4 + 7200);
    int n = lame_encode_buffer_ieee_float(gf, samples.data(), samples.data(), int(samples.size()), buf.data(), int(buf.size()));
    if (n < 0) {
        lame_close(gf);
        error = "lame encoding failed";
        return false;
    }
    out.assign(reinterpret_cast<const char*>(buf.data()), size_t(n));
    // LAME holds back samples until a frame is full, so the end of the sound comes out here. The
    // flush reuses `buf`, so the first batch must already have been copied to `out`.
    n = lame_encode_flush(gf, buf.data(), int(buf.size()));
    if (n > 0) out.append(reinterpret_cast<const char*>(buf.data()), size_t(n));
    lame_close(gf);
    return true;
}

}  // namespace assetgen
