#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Every test program runs with HOME and the content roots inside the build tree, and with a
// message manager on the main thread. These programs draw offscreen only: no X server is ever
// reached (a console program dies at its first X error); the window tests have a main of their own.
int main (int argc, char** argv)
{
    const auto home = lumivane::test::prepareTestHome();
    setenv ("DISPLAY", ":lumivane-offscreen", 1);

    testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        lumivane::test::prepareEngine (home);
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
