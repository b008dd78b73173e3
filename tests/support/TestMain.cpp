#include "support/SampleSetFixtures.h"

#include "spectral/MorphKit.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

// Every test program runs with HOME and the content roots inside the build tree (one folder per
// process, so parallel test runs never share files), and with a message manager on the main thread.
int main (int argc, char** argv)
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

    testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        // Voices play the default plan's "/Synth/Sine.smset": every program finds it in its factory
        // root, and the first spectral host pins the engine's process-wide sources folders to the
        // test roots, whatever folders a test's own host names later.
        // The engine's host builds its numeric tables before anything reads them; tests that
        // use the codes directly rely on this.
        VedudIzura::init_tables();
        lumivane::fixtures::install_factory_sine();
        { const VedudIzura::MorphKit pinFolders (home + "/factory/sources/", home + "/user/sources/"); }
        result = RUN_ALL_TESTS();
    }

    homeFolder.deleteRecursively();
    return result;
}
