// A first run on an empty machine installs the factory tree from the built archive.

#include "FactoryTestSupport.h"

#include "support/EditorHarness.h"
#include "ui/editor/MenuBar.h"
#include "ui/editor/PanelContainers.h"
#include "ui/panels/LoopPlayer.h"

#include <cstdio>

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

// The standalone program's first run on a fresh user, as a user meets it: the factory content
// installs when the editor opens, nothing on the console or in the log reads "failed", and the
// loop player, made while the loops folder was still empty, plays the tabla at the first Play.
TEST (FactoryFirstRun, TheStandaloneProgramReportsNothingMissingAndPlaysTheLoopAtOnce)
{
    quarn::ContentFolders::getFactoryRoot().deleteRecursively();
    quarn::ContentFolders::getUserRoot().deleteRecursively();
    installedArchivePlace().getParentDirectory().createDirectory();
    ASSERT_TRUE (archive().copyFileTo (installedArchivePlace()));

    {
        lumivane::test::LogCapture log;
        testing::internal::CaptureStdout();
        const lumivane::test::ScopedStandaloneProgram program;
        lumivane::test::EditorHarness h (lumivane::test::EditorHarness::waitForContent, 48000.0, 512);
        lumivane::test::UiDriver::pump (200);
        std::fflush (stdout);
        const auto console = testing::internal::GetCapturedStdout();
        EXPECT_EQ (juce::String (console).indexOfIgnoreCase ("failed"), -1) << console;
        for (const auto& line : log.take())
            EXPECT_FALSE (line.containsIgnoreCase ("failed")) << line;
        EXPECT_EQ (h.processor().getPresetManager().getCurrentPresetName(), "4 WAY VELLOR");

        auto* top = lumivane::test::findChild<quarn::V2CombinedTopPanel> (*h.editor);
        ASSERT_NE (top, nullptr);
        auto* loops = top->getLoopPlayer();
        ASSERT_NE (loops, nullptr);
        lumivane::test::UiDriver ui (*h.editor);
        auto* menuBar = lumivane::test::findChild<quarn::V2MenuBar> (*h.editor);
        ASSERT_NE (menuBar, nullptr);
        ui.click (ui.centreOf (menuBar->getExpandButton())); // the panels above the keyboard
        ui.click (ui.centreOf (top->getTab (quarn::V2CombinedTopPanel::notesTab)));
        ASSERT_TRUE (loops->isShowing());
        EXPECT_EQ (loops->getSelectedLoopName(), "tabla");
        ui.click (ui.centreOf (loops->getPlayButton()));
        ASSERT_TRUE (h.processor().getLoopPlayer().isPlaying());

        // Nothing else plays: what comes out is the loop.
        float peak = 0.0f;
        juce::AudioBuffer<float> block (h.host.numChannels(), 512);
        for (int i = 0; i < 200; ++i)
        {
            block.clear();
            h.host.process (block);
            peak = std::max (peak, block.getMagnitude (0, 0, block.getNumSamples()));
        }
        EXPECT_GT (peak, 0.05f);
        ui.click (ui.centreOf (loops->getPlayButton()));
    }

    // The other tests find the archive installed as before.
    lumivane::test::ProcessorHarness h;
    installAfresh (*h.processor);
}
