#include "support/TestEnvironment.h"

#include "spectral/MorphKit.h"
#include "support/SampleSetFixtures.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace lumivane::test
{
juce::File prepareTestHome()
{
    const std::string home = std::string (LUMIVANE_TEST_HOME) + "/" + std::to_string (getpid());
    const juce::File homeFolder (home);
    homeFolder.deleteRecursively();
    homeFolder.createDirectory();

    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv ("LUMIVANE_FACTORY_ROOT", (home + "/factory").c_str(), 1);
    setenv ("LUMIVANE_USER_ROOT", (home + "/user").c_str(), 1);
    // Temporary files too, so that tests running side by side never pick the same name.
    homeFolder.getChildFile ("tmp").createDirectory();
    setenv ("TMPDIR", (home + "/tmp").c_str(), 1);
    return homeFolder;
}

void prepareEngine (const juce::File& home)
{
    // Voices play the default plan's "/Synth/Sine.smset": every program finds it in its factory
    // root, and the first spectral host pins the engine's process-wide sources folders to the
    // test roots, whatever folders a test's own host names later.
    // The engine's host builds its numeric tables before anything reads them; tests that
    // use the codes directly rely on this.
    VedudIzura::init_tables();
    lumivane::fixtures::install_factory_sine();
    const auto root = home.getFullPathName().toStdString();
    const VedudIzura::MorphKit pinFolders (root + "/factory/sources/", root + "/user/sources/");
}
} // namespace lumivane::test
