// A first run on an empty machine installs the factory tree from the built archive.

#include "FactoryTestSupport.h"

using namespace lumivane::factory_test;
using quarn::PresetManager;

TEST (FactoryFirstRun, InstallsBanksCategoriesTheDefaultPresetAndTheLoop)
{
    // An empty home and both content roots in it.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("first-run", "");
    home.createDirectory();
    const juce::StringPairArray before = [] {
        juce::StringPairArray saved;
        for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "LUMIVANE_FACTORY_ROOT", "LUMIVANE_USER_ROOT" })
            saved.set (name, juce::SystemStats::getEnvironmentVariable (name, {}));
        return saved;
    }();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("LUMIVANE_FACTORY_ROOT", home.getChildFile ("factory").getFullPathName().toRawUTF8(), 1);
    setenv ("LUMIVANE_USER_ROOT", home.getChildFile ("user").getFullPathName().toRawUTF8(), 1);

    {
        lumivane::test::ProcessorHarness h;
        EXPECT_FALSE (h.processor->getPresetManager().isInstalled());
        installAfresh (*h.processor);
        EXPECT_TRUE (h.processor->getPresetManager().isInstalled());

        const auto banks = PresetManager::getBanks();
        ASSERT_GE (banks.size(), 3);
        EXPECT_EQ (banks[0], "Sarvik");
        EXPECT_EQ (banks[1], "Sarvik Expressive");
        EXPECT_EQ (banks[2], "Sarvik Textures");

        for (const auto& category : PresetManager::getNewBankCategories())
        {
            int presets = 0;
            for (const auto* bank : quarn::ContentFolders::factoryBankNames)
                presets += PresetManager::getPresetNames (bank, category).size();
            EXPECT_GT (presets, 0) << category;
        }

        EXPECT_TRUE (PresetManager::getPresetNames ("Sarvik", "All").contains ("4 WAY VELLOR"));
        EXPECT_TRUE (quarn::ContentFolders::getUserLoopsFolder().getChildFile ("tabla.mp3").existsAsFile());

        // The default preset loads as the editor loads it after the installation.
        EXPECT_TRUE (h.processor->getPresetManager().loadPresetByName ("Sarvik", "4 WAY VELLOR"));
        EXPECT_EQ (h.processor->getPresetManager().getCurrentPresetName(), "4 WAY VELLOR");
    }

    for (const auto& name : before.getAllKeys())
        setenv (name.toRawUTF8(), before[name].toRawUTF8(), 1);
    home.deleteRecursively();
}
