#include "SampleEditorRig.h"

#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "spectral/WavSet.h"
#include "support/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace lumivane::test;

namespace
{
constexpr double toneRate = 44100.0;

// A two-second A3 (440 Hz) named as a C2 bass: what the pitch detection hears and what the name
// says differ.
juce::File bassC2 (SampleEditorRig& rig, double seconds = 2.0)
{
    return writeMonoWav (rig.scratchFile ("Bass C2.wav"), harmonicTone (440.0, seconds, toneRate), toneRate);
}

const juce::String bassKey ("/sources/Bass C2");
} // namespace

TEST (SampleEncoding, AnOpenedFileBecomesASourceNamedAfterItWithTheDetectedNote)
{
    SampleEditorRig rig;
    ASSERT_TRUE (rig.open (bassC2 (rig)));
    EXPECT_TRUE (rig.sampleEditor->isEncoding());
    ASSERT_TRUE (rig.waitForEncodings (1));

    ASSERT_EQ (rig.events.encoded.size(), 1u);
    EXPECT_EQ (rig.events.encoded[0], std::make_pair (bassKey, 69));
    EXPECT_EQ (userSourceFiles(), juce::StringArray ("Bass C2.smset"));
    EXPECT_EQ (rig.bar->getNoteLabel().getText(), "A3");
    EXPECT_EQ (rig.sampleEditor->getSample()->category, "User");

    // The source lists offer it, and it reads back as a one-wave set at that note.
    EXPECT_TRUE (quarn::PresetManager::getSourcesInCategory ("User").contains (bassKey));
    auto set = VedudIzura::load_wav_set ((bassKey + ".smset").toStdString());
    ASSERT_NE (set, nullptr);
    ASSERT_EQ (set->waves.size(), 1u);
    EXPECT_EQ (set->waves[0].midi_note, 69);
    EXPECT_EQ (set->name, "Bass C2");

    // Without Auto Pitch the name's note is the wave's note; the file is replaced, not added to.
    rig.ui->click (rig.centreOf (rig.bar->autoPitchButton));
    EXPECT_EQ (rig.bar->getNoteLabel().getText(), "-");
    ASSERT_TRUE (rig.waitForEncodings (2));
    EXPECT_EQ (rig.events.encoded[1], std::make_pair (bassKey, 48));
    EXPECT_EQ (rig.bar->getNoteLabel().getText(), "C2");
    EXPECT_EQ (userSourceFiles(), juce::StringArray ("Bass C2.smset"));
    set = VedudIzura::load_wav_set ((bassKey + ".smset").toStdString());
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->waves[0].midi_note, 48);
    EXPECT_FALSE (rig.sampleEditor->getAlertDialog().isVisible());
}

TEST (SampleEncoding, TwoQuickClicksGiveOneReportAndOneFile)
{
    SampleEditorRig rig;
    ASSERT_TRUE (rig.open (bassC2 (rig)));
    rig.ui->click (rig.centreOf (rig.bar->loopFwdButton));
    rig.ui->click (rig.centreOf (rig.bar->loopFwdButton));
    ASSERT_TRUE (rig.waitForEncodings (1));
    UiDriver::pump (200);

    // The open's run and the first click's were stopped before they wrote anything.
    ASSERT_EQ (rig.events.encoded.size(), 1u);
    EXPECT_EQ (rig.events.encoded[0].first, bassKey);
    EXPECT_EQ (rig.sampleEditor->getSample()->loopType, 1);
    EXPECT_EQ (userSourceFiles(), juce::StringArray ("Bass C2.smset"));
}

TEST (SampleEncoding, AReadOnlySourcesFolderGivesTheErrorDialogAndNoReport)
{
    SampleEditorRig rig;
    const auto folder = quarn::ContentFolders::getUserSourcesFolder();
    ASSERT_TRUE (folder.createDirectory());
    namespace fs = std::filesystem;
    fs::permissions (folder.getFullPathName().toStdString(), fs::perms::owner_read | fs::perms::owner_exec);

    ASSERT_TRUE (rig.open (bassC2 (rig, 0.5)));
    auto& dialog = rig.sampleEditor->getAlertDialog();
    ASSERT_TRUE (UiDriver::pumpUntil ([&] { return dialog.isVisible(); }, 60000));
    EXPECT_EQ (dialog.getTitleLabel().getText(), "Error");
    EXPECT_EQ (dialog.getMessageLabel().getText(), "Failed to encode");
    ASSERT_TRUE (rig.waitUntilIdle());
    UiDriver::pump (100);
    EXPECT_TRUE (rig.events.encoded.empty());
    EXPECT_TRUE (userSourceFiles().isEmpty());

    fs::permissions (folder.getFullPathName().toStdString(), fs::perms::owner_all);
}

TEST (SampleEncoding, SourceNamesLoseLeadingDotsAndANameWithNothingLeftIsRefused)
{
    SampleEditorRig rig;
    const auto tone = harmonicTone (440.0, 0.5, toneRate);

    ASSERT_TRUE (rig.open (writeMonoWav (rig.scratchFile (".Hidden pad.v2.wav"), tone, toneRate)));
    ASSERT_TRUE (rig.waitForEncodings (1));
    EXPECT_EQ (rig.events.encoded[0].first, "/sources/Hidden pad");
    EXPECT_EQ (userSourceFiles(), juce::StringArray ("Hidden pad.smset"));

    ASSERT_TRUE (rig.open (writeMonoWav (rig.scratchFile ("..wav"), tone, toneRate)));
    auto& dialog = rig.sampleEditor->getAlertDialog();
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitleLabel().getText(), "Error");
    EXPECT_FALSE (rig.sampleEditor->isEncoding());
    UiDriver::pump (100);
    EXPECT_EQ (rig.events.encoded.size(), 1u);
}

TEST (SampleEncoding, NormalizeReportsTheLevelAndTheEditorKeepsIt)
{
    SampleEditorRig rig;
    auto quiet = harmonicTone (440.0, 0.5, toneRate);
    for (auto& v : quiet)
        v *= 0.05f;
    ASSERT_TRUE (rig.open (writeMonoWav (rig.scratchFile ("Quiet A3.wav"), quiet, toneRate)));
    ASSERT_TRUE (rig.waitForEncodings (1));

    rig.ui->click (rig.centreOf (rig.bar->normalizeButton));
    EXPECT_TRUE (rig.sampleEditor->getNormalize());
    ASSERT_TRUE (rig.waitForEncodings (2));
    EXPECT_EQ (rig.events.encoded[1].first, "/sources/Quiet A3");
    auto set = VedudIzura::load_wav_set ("/sources/Quiet A3.smset");
    ASSERT_NE (set, nullptr);
    EXPECT_GT (set->waves[0].audio->original_samples_norm_db, 10.0f);
}

// An edit while an encoding runs stops that run before the next one starts: wherever the run has
// got to (ten points spread over a whole encoding's time, from the detection to the last stage),
// the click waits less than 100 ms for it (in a normal build). Each run stopped is one of a sample just opened, which
// nothing earlier has analysed (the two files take turns).
TEST (SampleEncoding, AnEditStopsTheRunningEncodingWithinATenthOfASecond)
{
    SampleEditorRig rig;
    const juce::File files[] = {
        writeMonoWav (rig.scratchFile ("Long A3.wav"), harmonicTone (440.0, 6.0, toneRate), toneRate),
        writeMonoWav (rig.scratchFile ("Long E3.wav"), harmonicTone (330.0, 6.0, toneRate), toneRate),
    };
    const double started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (rig.open (files[0]));
    ASSERT_TRUE (rig.waitForEncodings (1));
    const double whole = juce::Time::getMillisecondCounterHiRes() - started;

    for (int step = 0; step < 10; ++step)
    {
        ASSERT_TRUE (rig.open (files[(step + 1) % 2]));
        UiDriver::pump (juce::jmax (1, (int) (whole * step / 10)));
        const double before = juce::Time::getMillisecondCounterHiRes();
        rig.ui->click (rig.centreOf (rig.bar->normalizeButton));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 100.0 * sanitizer_slowdown)
            << "at " << step * 10 << " % of " << whole << " ms";
    }
    ASSERT_TRUE (rig.waitForEncodings (2));   // the last run's report
    EXPECT_TRUE (userSourceFiles().contains ("Long A3.smset"));
}
