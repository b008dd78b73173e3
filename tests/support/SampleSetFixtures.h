#pragma once

// Synthetic sample sets for tests and benchmarks. Header only, so programs that do not link the
// test support library can use it too.

#include "tools/SyntheticSets.h"

#include <juce_core/juce_core.h>

#include <string>

namespace lumivane::fixtures
{
// --- The sets the sound tests use

// A single partial at harmonic number n of a 220 Hz fundamental.
inline Wave single_harmonic (int n, double amplitude = 0.25, bool looped = true)
{
    Wave w;
    w.fundamental = 220.0f;
    w.partials = { { (double) n, amplitude } };
    w.looped = looped;
    return w;
}

// A harmonic series of count partials whose amplitudes fall by rolloff per harmonic: each rolloff
// gives a distinct timbre.
inline Wave harmonic_series (int count, double rolloff, float fundamental = 220.0f, double first = 0.3)
{
    Wave w;
    w.fundamental = fundamental;
    w.partials.clear();
    for (int k = 1; k <= count; ++k)
        w.partials.push_back ({ (double) k, first * std::pow (rolloff, k - 1) });
    return w;
}

// The test content roots' factory sources folder ("<LUMIVANE_FACTORY_ROOT>/sources/"); empty when
// the variable is not set.
inline std::string factory_sources_folder()
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("LUMIVANE_FACTORY_ROOT", {});
    return root.isEmpty() ? std::string() : root.toStdString() + "/sources/";
}

inline std::string user_sources_folder()
{
    const auto root = juce::SystemStats::getEnvironmentVariable ("LUMIVANE_USER_ROOT", {});
    return root.isEmpty() ? std::string() : root.toStdString() + "/sources/";
}

// The factory source every default plan node names ("/Synth/Sine.smset"): one looped partial at
// 440 Hz of full scale, as loud as a plain sine.
inline bool install_factory_sine()
{
    const auto folder = factory_sources_folder();
    if (folder.empty())
        return false;
    return write_set (folder + "Synth/Sine.smset", "Sine", { one_partial (440.0f, 1.0, true) });
}
} // namespace lumivane::fixtures
