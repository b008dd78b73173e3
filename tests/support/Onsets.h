#pragma once

// Note onsets and pitch measured in rendered audio. Header only and free of the engine, so the
// host tests can measure a loaded plug-in's output with it too.

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivane::test
{
struct OnsetSettings
{
    double riseFraction = 0.1;   // an onset is the first sample above this share of the peak...
    double quietFraction = 0.05; // ...after the signal stayed below this share...
    int quietSamples = 480;      // ...for this many samples (10 ms at 48 kHz), or since the start
};

// The sample positions where notes start in x[0, n): relative to the loudest sample, so the
// level of the render does not matter; each note must fall silent before the next one starts.
inline std::vector<int> findOnsets (const float* x, int n, const OnsetSettings& settings = {})
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));

    std::vector<int> onsets;
    if (peak <= 0.0f)
        return onsets;

    const double rise = settings.riseFraction * peak;
    const double quiet = settings.quietFraction * peak;
    bool armed = true;
    int lastLoud = -settings.quietSamples;

    for (int i = 0; i < n; ++i)
    {
        const double level = std::abs (x[i]);
        if (level > quiet)
            lastLoud = i;

        if (armed && level > rise)
        {
            onsets.push_back (i);
            armed = false;
        }
        else if (! armed && i - lastLoud >= settings.quietSamples)
        {
            armed = true;
        }
    }
    return onsets;
}

// The frequency of a periodic signal in x[from, to), from its rising zero crossings (interpolated
// between samples); 0 when the window holds fewer than two of them.
inline double zeroCrossingFrequency (const float* x, int from, int to, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = std::max (from, 0) + 1; i < to; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = (i - 1) + (double) -x[i - 1] / ((double) x[i] - x[i - 1]);
            if (crossings == 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

// The nearest MIDI note to a frequency (A4 = 440 Hz is 69); -1 for no frequency.
inline int nearestNote (double frequency)
{
    return frequency > 0.0 ? (int) std::lround (69.0 + 12.0 * std::log2 (frequency / 440.0)) : -1;
}

// The nearest MIDI note of each onset's note, from its pitch 200 to 2000 samples after the onset
// (past the attack, before a note that follows 2000 samples on at the earliest).
inline std::vector<int> notesAtOnsets (const float* x, int n, const std::vector<int>& onsets, double sampleRate)
{
    std::vector<int> notes;
    for (const int onset : onsets)
        notes.push_back (nearestNote (zeroCrossingFrequency (x, std::min (onset + 200, n), std::min (onset + 2000, n), sampleRate)));
    return notes;
}
} // namespace lumivane::test
