#pragma once

#include "core/MidiControllerMap.h"
#include "core/ParameterChoices.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace fxtest
{
constexpr double pi = 3.141592653589793;

inline quarn::MidiControllerMap& controllerMap()
{
    static quarn::MidiControllerMap map;
    return map;
}

// An effect registered without a tree (defaults pushed), settings applied, then prepared, so
// every setting is in force from the first sample.
template <typename Effect>
void setUp (Effect& fx, const char* prefix, std::initializer_list<std::pair<const char*, float>> settings,
            double rate = 48000.0, int block = 256)
{
    fx.init_parameters (nullptr, controllerMap(), prefix);
    for (const auto& [suffix, value] : settings)
        fx.parameterChanged (juce::String (prefix) + suffix, value);
    fx.prepare (rate, block);
}

template <typename Effect>
void set (Effect& fx, const char* prefix, const char* suffix, float value)
{
    fx.parameterChanged (juce::String (prefix) + suffix, value);
}

inline float indexOf (const quarn::ChoiceList& list, const char* text)
{
    return (float) quarn::ParameterChoices::indexOfChoice (list, text);
}

inline std::vector<float> noise (int n, unsigned seed = 1, float level = 0.5f)
{
    juce::Random random ((juce::int64) seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = level * (2.0f * random.nextFloat() - 1.0f);
    return v;
}

inline std::vector<float> sine (int n, double frequency, double rate, float level = 1.0f)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = level * (float) std::sin (2.0 * pi * frequency * i / rate);
    return v;
}

inline std::vector<float> impulse (int n, int at = 0)
{
    std::vector<float> v ((size_t) n, 0.0f);
    v[(size_t) at] = 1.0f;
    return v;
}

// Stereo in blocks of `block`, out of place.
template <typename Effect, typename Sample = float>
void processStereo (Effect& fx, const std::vector<Sample>& inL, const std::vector<Sample>& inR,
                    std::vector<Sample>& outL, std::vector<Sample>& outR, int block)
{
    outL.assign (inL.size(), Sample (0));
    outR.assign (inR.size(), Sample (0));
    for (size_t start = 0; start < inL.size(); start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, inL.size() - start);
        fx.processStereo (inL.data() + start, inR.data() + start, outL.data() + start, outR.data() + start, n);
    }
}

template <typename Effect, typename Sample = float>
std::vector<Sample> processMono (Effect& fx, const std::vector<Sample>& in, int block)
{
    std::vector<Sample> out (in.size(), Sample (0));
    for (size_t start = 0; start < in.size(); start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, in.size() - start);
        fx.processMono (in.data() + start, out.data() + start, n);
    }
    return out;
}

// Amplitude of the component at `frequency` over samples [from, to), by correlation; the span
// should hold whole periods.
inline double amplitudeAt (const std::vector<float>& y, double frequency, double rate, size_t from, size_t to)
{
    double s = 0.0, c = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double w = 2.0 * pi * frequency * (double) i / rate;
        s += y[i] * std::sin (w);
        c += y[i] * std::cos (w);
    }
    const double n = (double) (to - from);
    return 2.0 * std::sqrt (s * s + c * c) / n;
}

// The audio thread's side of a concurrency test: the chain runs in place, in blocks of 128 on
// noise, until `done` is set and at least 100 blocks have run. True when every sample stayed finite.
template <typename... Effects>
bool processUntilDone (const std::atomic<bool>& done, Effects&... chain)
{
    const auto in = noise (128);
    std::vector<float> l (128), r (128);
    bool finite = true;
    int blocks = 0;
    while (! done.load() || blocks < 100)
    {
        l = in;
        r = in;
        (chain.processStereo (l.data(), r.data(), l.data(), r.data(), 128), ...);
        for (size_t i = 0; i < l.size(); ++i)
            finite = finite && std::isfinite (l[i]) && std::isfinite (r[i]);
        ++blocks;
    }
    return finite;
}

inline double decibels (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace fxtest
