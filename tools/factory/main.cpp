// Writes the factory content archive the program installs on its first run: the synthetic
// sources its default sound and the basic waveforms name.

#include "support/SampleSetFixtures.h"

#include <juce_core/juce_core.h>

#include <cstdio>

namespace
{
using namespace lumivane::fixtures;

// A harmonic series (all or odd harmonics), each partial at first / k^power.
Wave series (int count, double power, bool oddOnly, double first)
{
    Wave w;
    w.fundamental = 220.0f;
    w.noise_level = 0.0;
    w.partials.clear();
    for (int k = 1; k <= count; ++k)
    {
        if (oddOnly && k % 2 == 0)
            continue;
        w.partials.push_back ({ (double) k, first / std::pow ((double) k, power) });
    }
    return w;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT.zip\n", argv[0]);
        return 2;
    }

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lumivane-factory", "");
    const auto sources = root.getChildFile ("sources").getChildFile ("Synth");

    auto sine = one_partial (440.0f, 1.0, true);
    sine.noise_level = 0.0;
    struct Entry
    {
        const char* name;
        Wave wave;
    };
    const Entry entries[] = {
        { "Sine", sine },
        { "Saw", series (64, 1.0, false, 0.5) },
        { "Square", series (64, 1.0, true, 0.6) },
        { "Triangle", series (31, 2.0, true, 0.8) },
    };

    juce::ZipFile::Builder zip;
    for (const auto& e : entries)
    {
        const auto file = sources.getChildFile (juce::String (e.name) + ".smset");
        if (! write_set (file.getFullPathName().toStdString(), e.name, { e.wave }))
        {
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        zip.addFile (file, 9, "sources/Synth/" + file.getFileName());
    }

    const auto temp = out.getSiblingFile (out.getFileName() + ".part");
    bool ok = false;
    {
        juce::FileOutputStream stream (temp);
        if (stream.openedOk())
        {
            stream.setPosition (0);
            stream.truncate();
            ok = zip.writeToStream (stream, nullptr);
        }
    }
    ok = ok && temp.moveFileTo (out);
    root.deleteRecursively();
    if (! ok)
    {
        temp.deleteFile();
        std::fprintf (stderr, "could not write %s\n", out.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
