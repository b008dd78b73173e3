/*
 * Renders the sample editor in its successive states and counts pixels of theme colours to tell
 * what was drawn. One rig goes from empty through encoding, loaded, normalised and recoloured to
 * one shot, so each step builds on the one before. The counts are lower bounds, except where
 * something must be absent or must return to exactly its earlier look.
 */
#include "SampleEditorRig.h"

#include "support/EncoderSignals.h"
#include "support/UiSnapshot.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

using namespace lumivane::test;
namespace signals = lumivane::signals;
using quarn::getThemeColour;

TEST (SampleEditorSnapshots, EmptyWithItsTitleThenLoadedWithWaveformMarkersAndLoop)
{
    SampleEditorRig rig;
    auto& editor = *rig.sampleEditor;

    const auto empty = writeSnapshot (editor, "sample-editor-empty");
    EXPECT_FALSE (isUniform (empty));
    EXPECT_GT (countPixels (empty, getThemeColour ("text"), 40), 200) << "the title";
    EXPECT_EQ (countPixels (empty, getThemeColour ("buttonOn"), 4), 0) << "no markers without a sample";

    const double rate = 44100.0;
    ASSERT_TRUE (rig.open (writeMonoWav (rig.scratchFile ("Soft Sine A3.wav"), signals::sine (440.0, 0.2, 1.0, rate), rate)));
    // The spinner turns while the encoding runs.
    const auto encoding = writeSnapshot (editor, "sample-editor-encoding");
    // Looks only at the 44 pixel square in the bottom left corner. The picture has to be taken
    // before waitForEncodings() lets the work finish.
    EXPECT_GT (countPixels (encoding, getThemeColour ("text"), 60, { 4, editor.getHeight() - 44, 44, 44 }), 10);
    ASSERT_TRUE (rig.waitForEncodings (1));

    const auto loaded = writeSnapshot (editor, "sample-editor-loaded");
    EXPECT_FALSE (isUniform (loaded));
    // A strip 190 pixels wide that ends before the loop region, so the loop's colours do not
    // disturb the count. The bound of 190 * 20 asks for 20 waveform pixels per column on average.
    const juce::Rectangle<int> beforeLoop (2, 0, 190, editor.getHeight());
    const int waveform = countPixels (loaded, getThemeColour ("waveform"), 12, beforeLoop);
    EXPECT_GT (waveform, 190 * 20) << "the waveform left of the loop";
    EXPECT_GT (countPixels (loaded, getThemeColour ("buttonOn"), 4), editor.getHeight()) << "start and end markers";
    EXPECT_GT (countPixels (loaded, getThemeColour ("loopStart"), 4), 25 * 18 / 2);
    EXPECT_GT (countPixels (loaded, getThemeColour ("loopEnd"), 4), 25 * 18 / 2);
    EXPECT_GT (countPixels (loaded, getThemeColour ("loop"), 8), editor.getHeight()) << "the loop region's outline";
    EXPECT_EQ (countPixels (loaded, getThemeColour ("text"), 40, { 300, 100, 400, 40 }), 0) << "no title over a sample";

    // A reported normalisation level draws the waveform three zoom steps taller.
    editor.setVolume (-6.0f);
    const auto louder = writeSnapshot (editor, "sample-editor-normalised");
    EXPECT_GT (countPixels (louder, getThemeColour ("waveform"), 12, beforeLoop), 3 * waveform);
    editor.setVolume (0.0f);
    // An exact match shows that the height follows from the current volume and does not build up
    // over calls.
    EXPECT_EQ (countPixels (writeSnapshot (editor, "sample-editor-loaded-again"), getThemeColour ("waveform"), 12, beforeLoop), waveform);

    // In the slot's colour, beside its settings bar.
    editor.setAccentColour (getThemeColour ("source3"));
    rig.bar->setAccentColour (getThemeColour ("source3"));
    const auto page = writeSnapshot (rig.page, "sample-editor-page");
    EXPECT_GT (countPixels (page, getThemeColour ("source3"), 12, editor.getBounds().withWidth (190 + 2)), 190 * 20);

    // One shot: no loop region.
    rig.ui->click (rig.centreOf (rig.bar->oneShotButton));
    const auto oneShot = writeSnapshot (editor, "sample-editor-one-shot");
    EXPECT_EQ (countPixels (oneShot, getThemeColour ("loopStart"), 4), 0);
    EXPECT_EQ (countPixels (oneShot, getThemeColour ("loopEnd"), 4), 0);
    // The One Shot click started a second encoding; it is waited for so that it does not outlast
    // the test.
    ASSERT_TRUE (rig.waitForEncodings (2));
}
