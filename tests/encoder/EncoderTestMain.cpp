#include "EncoderTestSupport.h"

#include "spectral/Utils.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace encoder_test
{
const juce::File& scratchFolder()
{
    static const juce::File folder (juce::String (LUMIVANE_TEST_HOME) + "/encoder-" + juce::String (getpid()));
    return folder;
}
} // namespace encoder_test

// Files go to a folder of this process inside the build tree. The engine's host builds the code
// tables before anything encodes; so does this main.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto& folder = encoder_test::scratchFolder();
        folder.deleteRecursively();
        folder.createDirectory();
        VedudIzura::init_tables();
        result = RUN_ALL_TESTS();
        folder.deleteRecursively();
    }
    return result;
}
