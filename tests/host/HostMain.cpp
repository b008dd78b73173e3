// The host tests run under a GUI initialiser, as a host's process does, with a home and content
// roots of their own (one folder per process, so parallel runs never share files).

#include "HostSupport.h"

#include <cstdio>
#include <unistd.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    const juce::File home (juce::String (LUMIVANE_TEST_HOME) + "/host-" + juce::String ((int) getpid()));
    if (! lumivane::host::useOwnContentRoots (home))
        std::fprintf (stderr, "no factory content unpacked into %s\n", home.getFullPathName().toRawUTF8());

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
