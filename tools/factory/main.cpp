// Writes the factory content archive the program installs on its first run: the synthetic
// sources its default sound and the basic waveforms name, and the factory bank with its default
// preset.

#include "support/FactoryArchive.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT.zip\n", argv[0]);
        return 2;
    }

    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    juce::String error;
    if (! lumivane::fixtures::write_factory_archive (out, error))
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }
    return 0;
}
