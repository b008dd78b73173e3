// The host tests run under a GUI initialiser, as a host's process does, with content roots of
// their own that hold the factory content the bundle carries.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lumivane-host-tests", "");
    const auto factory = root.getChildFile ("factory");
    factory.createDirectory();
    setenv ("LUMIVANE_FACTORY_ROOT", factory.getFullPathName().toRawUTF8(), 1);
    setenv ("LUMIVANE_USER_ROOT", root.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
    const juce::File archive = juce::File (LUMIVANE_VST3_BUNDLE).getChildFile ("Contents/Resources/Lumivane Studio.zip");
    juce::ZipFile zip (archive);
    if (zip.getNumEntries() == 0 || zip.uncompressTo (factory).failed())
        std::fprintf (stderr, "no factory content from %s\n", archive.getFullPathName().toRawUTF8());

    const int result = RUN_ALL_TESTS();
    root.deleteRecursively();
    return result;
}
