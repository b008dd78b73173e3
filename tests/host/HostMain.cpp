// The host tests run under a GUI initialiser, as a host's process does, with HOME and the plug-in's
// content roots inside the build tree (one folder per process), so no instance touches the real
// content library, log or settings.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    const std::string home = std::string (LUMIVANE_TEST_HOME) + "/host-" + std::to_string (getpid());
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
        result = RUN_ALL_TESTS();
    }

    homeFolder.deleteRecursively();
    return result;
}
