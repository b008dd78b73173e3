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

// The fundamental frequency of a periodic signal in x[from, to), between minHz and maxHz, whatever
// its overtones: the first period whose cumulative mean normalised difference falls below 0.1
// (the YIN method), refined between samples; 0 when the window holds no clear period.
inline double fundamentalFrequency (const float* x, int from, int to, double sampleRate, double minHz = 100.0,
                                    double maxHz = 2000.0)
{
    const int minLag = std::max (2, (int) (sampleRate / maxHz));
    const int maxLag = (int) (sampleRate / minHz);
    const int frame = (to - from) - maxLag - 1;
    if (from < 0 || frame < maxLag)
        return 0.0;

    std::vector<double> d ((size_t) maxLag + 2, 1.0);
    double running = 0.0;
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < frame; ++i)
        {
            const double diff = (double) x[from + i] - x[from + i + lag];
            sum += diff * diff;
        }
        running += sum;
        d[(size_t) lag] = running > 0.0 ? sum * lag / running : 1.0;
    }

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (d[(size_t) lag] >= 0.1)
            continue;
        while (lag < maxLag && d[(size_t) lag + 1] < d[(size_t) lag])
            ++lag;
        const double a = d[(size_t) lag - 1], b = d[(size_t) lag], c = d[(size_t) lag + 1];
        const double curve = a - 2.0 * b + c;
        const double offset = curve > 0.0 ? 0.5 * (a - c) / curve : 0.0;
        return sampleRate / (lag + offset);
    }
    return 0.0;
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
        notes.push_back (nearestNote (fundamentalFrequency (x, std::min (onset + 200, n), std::min (onset + 2000, n), sampleRate)));
    return notes;
}
} // namespace lumivane::test
