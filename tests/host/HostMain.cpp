// The host tests run inside a running application with an X server of their own, as a host's
// process does: the plug-in's editor opens in a real window. HOME and the content roots point
// into a folder of their own, so that the plug-in installs its content there.

#include "support/GTestApplication.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lumivane-host-tests", "");
    home.createDirectory();
    const auto path = [&] (const char* relative) { return home.getChildFile (relative).getFullPathName(); };
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", path (".local/share").toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", path (".config").toRawUTF8(), 1);
    setenv ("LUMIVANE_FACTORY_ROOT", path ("factory").toRawUTF8(), 1);
    setenv ("LUMIVANE_USER_ROOT", path ("user").toRawUTF8(), 1);

    const int result = lumivane::test::runTestsInApplication (argc, argv);
    home.deleteRecursively();
    return result;
}
