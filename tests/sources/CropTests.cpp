/*
 * Drives the sample editor's Crop button through its confirmation dialog and checks the file, the
 * markers and the new source that result. The fixture opens a tone, waits for its first encoding
 * and changes the editor's flags, so that a crop falling back to defaults would show. Cropped
 * files land in the common data folder and the opened one in the rig's scratch folder. One test
 * crops twice in a row; the other makes the common data folder impossible to create.
 */
#include "SampleEditorRig.h"

#include "content/PresetManager.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lumivane::test;

namespace
{
constexpr double rate = 22050.0;

juce::File home() { return quarn::PresetManager::getCommonDataFolder(); }

// Reads the first channel of a WAV as floats; a file that is no WAV gives an empty vector. The
// reader takes over the released stream, and the true makes the format delete it if opening fails.
std::vector<float> readMono (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

// The sample editor with a 24000-sample tone, its flags and root note off their defaults.
struct Crop : ::testing::Test
{
    SampleEditorRig rig;
    quarn::V2AnalysisEditor& editor() { return *rig.sampleEditor; }
    std::vector<float> original = harmonicTone (441.0, 24000 / rate, rate);

    void SetUp() override
    {
        ASSERT_TRUE (rig.open (writeMonoWav (rig.scratchFile ("Tone.wav"), original, rate)));
        ASSERT_TRUE (rig.waitForEncodings (1));
        // The crop test compares samples for exact equality, which the unrounded tone would fail.
        original = readMono (rig.scratchFile ("Tone.wav")); // as 16 bits hold it
        editor().setRootNote (50);
        // These three calls toggle: afterwards zero snap is off, Normalize on and Auto Pitch off,
        // the state expectFlagsKept looks for.
        editor().onZeroSnap();
        editor().onNormalize();
        editor().onAutoPitch();
        ASSERT_TRUE (rig.waitUntilIdle());
    }

    // Leftover crops would shift the next test's free file name from Tone.wav to Tone(2).wav and
    // break the check that no WAV was written.
    void TearDown() override
    {
        for (const auto& f : home().findChildFiles (juce::File::findFiles, false, "*.wav"))
            f.deleteFile();
    }

    // "Crop", answered Ok.
    void crop()
    {
        // The button is clicked through the bar's driver, the dialog through the editor's. A
        // failed ASSERT in here leaves only this helper, not the calling test.
        rig.ui->click (rig.centreOf (rig.bar->cropButton));
        auto& dialog = editor().getAlertDialog();
        ASSERT_TRUE (dialog.isVisible());
        EXPECT_EQ (dialog.getTitleLabel().getText(), "Crop");
        EXPECT_EQ (dialog.getMessageLabel().getText(), "Are you sure you want to crop this sample?");
        rig.editorUi->click (rig.editorUi->centreOf (dialog.getOkButton()));
    }

    void expectFlagsKept()
    {
        EXPECT_FALSE (editor().getZeroSnap());
        EXPECT_TRUE (editor().getNormalize());
        EXPECT_FALSE (editor().getAutoPitch());
        EXPECT_EQ (editor().getSample()->rootNote, 50);
    }
};
} // namespace

TEST_F (Crop, TheRangeBetweenTheMarkersBecomesANewSampleWithTheLoopCarriedOver)
{
    struct Case
    {
        int start, end, loopStart, loopEnd, newLoopStart, newLoopEnd;
        const char* file;
        const char* source;
    };
    // The first case keeps 19000 samples and moves the loop by the start: 5000 - 1000 = 4000 and
    // 9000 - 1000 = 8000. The second crops that result, not the original: its loop start of 1000
    // lies before the new start of 2000 and is held at 0, while the end becomes 9000 - 2000 =
    // 7000.
    const Case cases[] = {
        { 1000, 20000, 5000, 9000, 4000, 8000, "Tone.wav", "/sources/Tone" },
        // The second crop takes the next free name, and so a new source.
        { 2000, 15000, 1000, 9000, 0, 7000, "Tone(2).wav", "/sources/Tone(2)" },
    };
    // The samples the next crop cuts from, replaced at the end of each round.
    std::vector<float> before = original;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        editor().setStartPosition (c.start);
        editor().setEndPosition (c.end);
        editor().setLoopStart (c.loopStart);
        editor().setLoopEnd (c.loopEnd);
        editor().setLoopType (1);
        // Counted before the crop, so that the wait further down needs at least one report more
        // than there were at this point.
        const size_t reports = rig.events.encoded.size();

        crop();
        const auto file = home().getChildFile (c.file);
        ASSERT_TRUE (file.existsAsFile()) << home().findChildFiles (juce::File::findFiles, false, "*.wav").getLast().getFileName();
        const auto cropped = readMono (file);
        ASSERT_EQ (cropped.size(), (size_t) (c.end - c.start));
        // Normalize is on here, yet the samples must match exactly: the crop writes them at their
        // own level.
        EXPECT_TRUE (std::equal (cropped.begin(), cropped.end(), before.begin() + c.start));

        const auto* s = editor().getSample();
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (s->filePath, file.getFullPathName());
        EXPECT_EQ (s->length, c.end - c.start);
        EXPECT_EQ (editor().getStartMarker(), 0);
        EXPECT_EQ (editor().getEndMarker(), c.end - c.start);
        EXPECT_EQ (editor().getLoopStartMarker(), c.newLoopStart);
        EXPECT_EQ (editor().getLoopEndMarker(), c.newLoopEnd);
        EXPECT_EQ (s->loopType, 1);
        expectFlagsKept();

        ASSERT_TRUE (rig.waitForEncodings (reports + 1));
        EXPECT_EQ (rig.events.encoded.back().first, c.source);
        before = cropped;
    }
    // Two files, not three: the first crop is also called Tone, so its source replaces the one
    // made when the tone was opened.
    EXPECT_EQ (userSourceFiles(), juce::StringArray ({ "Tone(2).smset", "Tone.smset" }));
}

TEST_F (Crop, AFolderThatCannotTakeTheFileGivesTheErrorAndKeepsTheSample)
{
    // The common data folder below a plain file: nothing can be made there, whoever runs this.
    const auto blocker = rig.scratchFile ("not a folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // Copied into a String, as the pointer from getenv need not stay valid once setenv has run.
    const juce::String realHome = getenv ("HOME");
    setenv ("HOME", blocker.getChildFile ("home").getFullPathName().toRawUTF8(), 1);

    editor().setStartPosition (1000);
    const auto* sample = editor().getSample();
    crop();
    // Restored before the first assertion of this test that could return early, so a failure does
    // not leave later tests with the blocked folder.
    setenv ("HOME", realHome.toRawUTF8(), 1);

    auto& dialog = editor().getAlertDialog();
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitleLabel().getText(), "Error");
    // The same object as before, not merely an equal one.
    EXPECT_EQ (editor().getSample(), sample);
    EXPECT_EQ (editor().getStartMarker(), 1000);
    EXPECT_EQ (editor().getSample()->filePath, rig.scratchFile ("Tone.wav").getFullPathName());
    expectFlagsKept();
    EXPECT_TRUE (home().findChildFiles (juce::File::findFiles, false, "*.wav").isEmpty());
    // The two files are Tone.wav and the blocker itself.
    EXPECT_EQ (rig.scratch.findChildFiles (juce::File::findFiles, true, "*").size(), 2) << "no partial file";
}
