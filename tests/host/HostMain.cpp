// The host tests run under a GUI initialiser, as a host's process does, with HOME and the content
// roots in a folder of their own, so that states which carry user sources never reach the user's.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lumivane-host-" + juce::String (getpid()));
    home.deleteRecursively();
    home.createDirectory();
    const auto path = home.getFullPathName().toStdString();
    setenv ("HOME", path.c_str(), 1);
    setenv ("XDG_DATA_HOME", (path + "/.local/share").c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);
    setenv ("LUMIVANE_FACTORY_ROOT", (path + "/factory").c_str(), 1);
    setenv ("LUMIVANE_USER_ROOT", (path + "/user").c_str(), 1);

    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
