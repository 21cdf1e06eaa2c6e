#pragma once
// Synthesised sounds: short effects encoded as Ogg Vorbis and two looping
// music tracks encoded as MP3 (LAME). Everything is computed from fixed seeds,
// so the same build writes the same bytes.
#include <string>
#include <vector>

#include "Manifest.h"

namespace assetgen {

constexpr int kSoundRate = 22050;

// The samples (mono, -1..1) of an effect recipe; empty for an unknown recipe.
std::vector<float> synthEffect(const Entry& e);
// The samples of music theme 0 or 1: a whole number of bars that loops.
std::vector<float> synthMusic(int theme);

bool encodeOgg(const std::vector<float>& samples, int rate, int serial, std::string& out, std::string& error);
bool encodeMp3(const std::vector<float>& samples, int rate, std::string& out, std::string& error);

}  // namespace assetgen
