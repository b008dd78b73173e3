#pragma once

// What the render comparisons share: parameter setting by text and plain value, and the sample
// by sample comparison of two stereo renders.
#include "support/ProcessorHarness.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace renders_test
{
inline void setText (TavorineAudioProcessor& p, const juce::String& id, const juce::String& text)
{
    auto& parameter = lumivane::test::param (p, id);
    parameter.setValueNotifyingHost (parameter.getValueForText (text));
}

inline void set (TavorineAudioProcessor& p, const juce::String& id, float plain) { lumivane::test::setPlain (p, id, plain); }

inline double rmsOf (const juce::AudioBuffer<float>& a)
{
    double sum = 0.0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            sum += (double) a.getSample (c, i) * a.getSample (c, i);
    return std::sqrt (sum / std::max (1, a.getNumChannels() * a.getNumSamples()));
}

// The largest difference at any sample of either channel, and where it is.
struct Difference
{
    double worst = 0.0;
    int at = 0;

    // How far below level the worst difference lies, in dB (999 when there is none).
    double below (double level) const { return worst > 0.0 ? 20.0 * std::log10 (level / worst) : 999.0; }
};

inline Difference differenceOf (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    Difference d;
    for (int c = 0; c < std::min (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
            if (const double x = std::abs ((double) a.getSample (c, i) - b.getSample (c, i)); x > d.worst)
            {
                d.worst = x;
                d.at = i;
            }
    return d;
}
} // namespace renders_test
