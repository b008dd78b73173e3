// The host tests run under a GUI initialiser, as a host's process does.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
