#pragma once

#include "Dsp.h"

#include <functional>
#include <string>
#include <vector>

namespace lumivane::sounds
{
using Stereo = std::vector<Signal>;

inline void scaleToPeak (Stereo& x, double peak)
{
    double m = 0.0;
    for (const auto& channel : x)
        for (float v : channel)
            m = std::max (m, (double) std::abs (v));
    if (m > 0.0)
        for (auto& channel : x)
            for (auto& v : channel)
                v = (float) (v * peak / m);
}

// One factory source: how its recording is made and how the encoder is told to read it.
struct SourceRecipe
{
    std::string name;   // "<category>/<name>", the source's place in the factory sources folder
    int note;           // MIDI note the recording is played at
    double seconds;     // length of the recording
    double loopStart;   // sustain loop in seconds; both 0 for a sound that plays once and ends
    double loopEnd;
    std::function<Signal (double rate, double hz, double seconds)> render;
};

const std::vector<SourceRecipe>& sourceRecipes();

// The recording of one source at its note, peak at -1 dBFS.
Signal renderSource (const SourceRecipe& recipe, double rate);

// The factory loop, stereo, one seamless cycle.
Stereo renderTabla (double rate);
} // namespace lumivane::sounds
