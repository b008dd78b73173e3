// The host tests run inside a running application with an X server of their own, as a host's
// process does: the plug-in's editor opens in a real window. HOME and the content roots point
// into a folder of their own (one per process, so parallel runs never share files), with the
// factory archive the bundle ships unpacked into the factory root, as its installer leaves it.

#include "HostSupport.h"
#include "support/GTestApplication.h"

#include <cstdio>
#include <unistd.h>

int main (int argc, char** argv)
{
    const juce::File home (juce::String (LUMIVANE_TEST_HOME) + "/host-" + juce::String ((int) getpid()));
    if (! lumivane::host::useOwnContentRoots (home))
        std::fprintf (stderr, "no factory content unpacked into %s\n", home.getFullPathName().toRawUTF8());

    const int result = lumivane::test::runTestsInApplication (argc, argv);
    home.deleteRecursively();
    return result;
}
