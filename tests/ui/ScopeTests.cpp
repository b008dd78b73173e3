/*
 * Checks the spectrum analyser and the panels that draw sound, first with made-up buffers and then
 * with notes played on the real processor. The analyser tests push samples until a block waits,
 * then let updateSpectrum() turn it into levels from 0 to 1, where the level times 100 minus 100
 * is decibels. The Playing tests set the morph position, send a note and alternate timer ticks
 * with 512-sample blocks, because a panel sees a voice's data only after one tick has asked and a
 * later one has collected. What the panel holds is then compared with the voice itself.
 */
#include "core/Synth.h"
#include "core/VoiceManager.h"
#include "support/EditorHarness.h"
#include "support/UiSnapshot.h"
#include "ui/editor/ScopeAnalyser.h"
#include "ui/editor/ScopePanel.h"
#include "ui/editor/SourcesPanel.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivane::test;
using quarn::getThemeColour;

namespace
{
// Gives all channels the same sine, except that opposite negates channel 1, so a stereo pair adds
// up to zero at each sample. The phase is worked out in double from the sample index, so it does
// not drift over long buffers.
juce::AudioBuffer<float> sine (int channels, int samples, double frequency, double rate, float amplitude, bool opposite = false)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto s = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, opposite && c == 1 ? -s : s);
    }
    return buffer;
}

// The explicit clear matters, since a new AudioBuffer's samples are not initialised.
juce::AudioBuffer<float> silence (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    return buffer;
}
} // namespace

//==============================================================================
TEST (Analyser, TheFirstBlockIsReadyAtThe2049thSample)
{
    // A block holds 2048 samples but is handed over only when the next sample arrives, so 2048
    // leave nothing ready and one more does.
    ScopeAnalyser analyser;
    analyser.pushBuffer (silence (2, 2048));
    EXPECT_FALSE (analyser.isBlockReady());
    analyser.pushBuffer (silence (2, 1));
    EXPECT_TRUE (analyser.isBlockReady());

    // Three channels are not a layout the analyser takes.
    ScopeAnalyser three;
    // 5000 samples would be more than enough for a block in mono or stereo, so only the channel
    // count can keep it from being ready.
    three.pushBuffer (sine (3, 5000, 1000.0, 48000.0, 1.0f));
    EXPECT_FALSE (three.isBlockReady());
}

TEST (Analyser, SilenceAndCancellingChannelsGiveTheFloorEverywhere)
{
    // Both runs must end at exactly 0: one has nothing in it, the other two full-scale channels
    // that cancel when they are combined.
    for (const bool cancelling : { false, true })
    {
        ScopeAnalyser analyser;
        analyser.pushBuffer (cancelling ? sine (2, 2049, 1000.0, 48000.0, 1.0f, true) : silence (1, 2049));
        ASSERT_TRUE (analyser.isBlockReady());
        // Taking the spectrum also uses up the waiting block, so the ready flag drops and the
        // analyser can accept another.
        const float* levels = analyser.updateSpectrum();
        EXPECT_FALSE (analyser.isBlockReady());
        for (int i = 0; i < ScopeAnalyser::scopeSize; ++i)
            ASSERT_EQ (levels[i], 0.0f) << cancelling << " " << i;
    }
}

TEST (Analyser, AFullScaleSineOnBin43PeaksAtPoints99And100SixDecibelsDown)
{
    ScopeAnalyser analyser;
    // 2048 samples at 48000 Hz give bins 23.4375 Hz apart, and 43 of those are 1007.8125 Hz. The
    // block therefore holds exactly 43 periods.
    analyser.pushBuffer (sine (1, 2049, 1007.8125, 48000.0, 1.0f));
    ASSERT_TRUE (analyser.isBlockReady());
    const float* levels = analyser.updateSpectrum();

    // A level of 0.94 is 0.94 * 100 - 100 = -6 dB. The tolerance here allows half a decibel; the
    // check in decibels below narrows it to a tenth.
    EXPECT_NEAR (levels[99], 0.94f, 0.005f);
    EXPECT_NEAR (levels[100], 0.94f, 0.005f);
    EXPECT_NEAR (levels[99] * 100.0f - 100.0f, -6.02f, 0.1f);
    // Points 99 and 100 are nearly equal, so rounding may make either one the maximum.
    const auto peak = std::max_element (levels, levels + ScopeAnalyser::scopeSize);
    EXPECT_TRUE (peak - levels == 99 || peak - levels == 100) << (peak - levels);
    // Below 0.7 means more than 30 dB under full scale, which shows that the peak is narrow.
    EXPECT_LT (levels[80], 0.7f);
    EXPECT_LT (levels[120], 0.7f);
}

TEST (Analyser, BlocksArrivingWhileOneWaitsAreDroppedAndTheNewestFullFifoIsTaken)
{
    ScopeAnalyser analyser;
    analyser.pushBuffer (silence (1, 2049));
    analyser.pushBuffer (sine (1, 6000, 1007.8125, 48000.0, 1.0f)); // dropped: the silent block waits
    // Still the floor, so the sine did not replace the waiting block. Reading it here makes room
    // for the next.
    EXPECT_EQ (analyser.updateSpectrum()[99], 0.0f);

    // 6000 samples are 125.98 periods of this sine, so a second one starting at phase zero
    // continues the first almost without a jump. The level holds even if the block has samples
    // from both.
    analyser.pushBuffer (sine (1, 2048, 1007.8125, 48000.0, 1.0f));
    ASSERT_TRUE (analyser.isBlockReady());
    EXPECT_NEAR (analyser.updateSpectrum()[99], 0.94f, 0.005f);
}

TEST (Analyser, BeforeAnyAnalysisTheSpectrumIsAFlatLineAtTheBottom)
{
    ScopeAnalyser analyser;
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    {
        // The Graphics ends with this block, so the drawing is complete before pixels are read
        // from the image.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        analyser.paintSpectrum (g, 200, 100);
    }
    // Ends as the topmost row with anything drawn in it, and stays 100 if the image is empty. An
    // empty image would pass the first check below, so the second asks for a drawn pixel in the
    // bottom row.
    int top = 100;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                top = juce::jmin (top, y);
    EXPECT_GE (top, 98);
    EXPECT_GT (image.getPixelAt (100, 99).getAlpha(), 0);
}

//==============================================================================
namespace
{
// A note played on the real processor, with the panels ticked between blocks as their timers
// would tick them.
struct Playing : ::testing::Test
{
    EditorHarness h { EditorHarness::waitForContent, 48000.0, 512 };

    void set (const juce::String& id, float value) { setPlain (h.processor(), id, value); }

    void play (std::initializer_list<std::pair<int, int>> notes)
    {
        // All notes go to sample 0 of a single block, so they start together. That block has no
        // tick around it.
        juce::MidiBuffer midi;
        for (const auto& [note, velocity] : notes)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0);
        h.host.process (512, midi);
    }

    // Blocks with the panels' timers between them: a tick asks, the next block publishes.
    void renderAndTick (int blocks, const std::function<void()>& tick)
    {
        // Ticks once more than it renders: 8 blocks get 9 ticks. Without the last one, what the
        // final block published would not reach the panel.
        for (int b = 0; b < blocks; ++b)
        {
            tick();
            h.host.process (512);
        }
        tick();
    }

    quarn::VoiceManager& voices() { return h.processor().getSynth().getInstrument().getVoiceManager(); }

    // Gives the highest index in use, not the note played last, and -1 when no voice is active.
    int lastSoundingVoice()
    {
        int last = -1;
        for (int i = 0; i < quarn::VoiceManager::numVoices; ++i)
            if (voices().getVoice (i).isActive())
                last = i;
        return last;
    }
};
} // namespace

TEST_F (Playing, OneVoiceOnSourceADrawsInOscilloscopeAOnlyAtTwentyTimesItsShare)
{
    // Position (0, 1) is the corner of source A, so node 0 carries the whole voice and the other
    // three have no level.
    set ("morph linear", 0.0f);
    set ("vector x", 0.0f);
    set ("vector y", 1.0f);
    auto panel = h.makePanel<quarn::V2Sources> (473, 236);

    renderAndTick (2, [&] { panel->timerCallback(); });
    for (auto letter : { quarn::V2Sources::letterA, quarn::V2Sources::letterB, quarn::V2Sources::letterC, quarn::V2Sources::letterD })
        for (float s : panel->getOscilloscope (letter).getRing())
            ASSERT_EQ (s, 0.0f) << "silent before the note";

    play ({ { 60, 100 } });
    renderAndTick (8, [&] { panel->timerCallback(); });

    const int v = lastSoundingVoice();
    ASSERT_GE (v, 0);
    auto& voice = voices().getVoice (v);
    ASSERT_GT (voice.getNodeLevel (0), 0.0f);
    for (int k = 1; k < 4; ++k)
        ASSERT_EQ (voice.getNodeLevel (k), 0.0f) << k;

    const auto& ring = panel->getOscilloscope (quarn::V2Sources::letterA).getRing();
    const float* played = voice.getScopeBuffer().getReadPointer (0);
    // No block runs after the last tick, so the voice's buffer still holds what the panel copied.
    // Steps of 97 compare 22 places spread over the 2048 samples.
    for (int i = 0; i < 2048; i += 97)
        EXPECT_NEAR (ring[(size_t) i], played[i] * 20.0f * voice.getNodeLevel (0), 1.0e-6f) << i;

    const auto traceOf = [&] (quarn::V2Sources::Letter letter, const char* name) {
        auto& scope = panel->getOscilloscope (letter);
        return countPixels (writeSnapshot (scope, juce::String ("oscilloscope-playing-") + name), scope.getColour(), 30);
    };
    EXPECT_GT (traceOf (quarn::V2Sources::letterA, "a"), 50);
    EXPECT_EQ (traceOf (quarn::V2Sources::letterB, "b"), 0);
    EXPECT_EQ (traceOf (quarn::V2Sources::letterC, "c"), 0);
    EXPECT_EQ (traceOf (quarn::V2Sources::letterD, "d"), 0);
    writeSnapshot (*panel, "sources-playing");

    // Once the voices are gone the scopes go silent.
    h.host.process (512, midiOf ({ { juce::MidiMessage::allNotesOff (1), 0 } }));
    h.processor().getSynth().releaseHeldNotes();
    // Waits for the release to fade, but for no more than 400 blocks, about 4.3 seconds at 48000
    // Hz, so a stuck voice fails the assertion instead of hanging the test.
    for (int b = 0; b < 400 && lastSoundingVoice() >= 0; ++b)
        h.host.process (512);
    ASSERT_LT (lastSoundingVoice(), 0);
    renderAndTick (1, [&] { panel->timerCallback(); });
    for (float s : panel->getOscilloscope (quarn::V2Sources::letterA).getRing())
        ASSERT_EQ (s, 0.0f);
}

TEST_F (Playing, TheScopeTakesTheColourOfTheMorphPositionAndStartsOverWhenShown)
{
    set ("morph linear", 0.0f);
    set ("vector x", 1.0f);
    set ("vector y", 0.0f);

    juce::Component holder;
    holder.setSize (287, 118);
    // Declared after the holder, so the scope is destroyed first and takes itself out of its
    // parent.
    auto scope = h.makePanel<quarn::V2Scope> (287, 118);
    EXPECT_FALSE (scope->isTimerRunning());
    holder.addAndMakeVisible (*scope);
    EXPECT_TRUE (scope->isTimerRunning());
    EXPECT_EQ (scope->getTraceColour(), getThemeColour ("componentBackground"));

    play ({ { 64, 100 } });
    // With the block that starts the note this makes 2560 samples, past the 2049 that the analyser
    // needs.
    renderAndTick (4, [&] { scope->timerCallback(); });
    EXPECT_EQ (scope->getTraceColour().getARGB(), 0xff999900u);
    EXPECT_EQ (scope->getTraceColour(), getThemeColour ("source3"));

    // The spectrum of what was played, in that colour: the first paint analyses, the next draws.
    ASSERT_TRUE (h.processor().getAnalyser()->isBlockReady());
    writeSnapshot (*scope, "scope-analysing");
    EXPECT_FALSE (h.processor().getAnalyser()->isBlockReady());
    const auto image = writeSnapshot (*scope, "scope");
    EXPECT_EQ (image.getWidth(), 287);
    EXPECT_EQ (image.getHeight(), 118);
    EXPECT_GT (countPixels (image, getThemeColour ("source3"), 40), 40);

    // Hidden: no frame is computed, and showing starts over.
    scope->setVisible (false);
    EXPECT_FALSE (scope->isTimerRunning());
    h.host.process (512);
    h.host.process (512);
    h.host.process (512);
    h.host.process (512);
    ASSERT_TRUE (h.processor().getAnalyser()->isBlockReady());
    // A snapshot paints the component even while it is hidden. The block must still be waiting
    // afterwards, so painting leaves the analyser alone in that state.
    scope->createComponentSnapshot (scope->getLocalBounds());
    EXPECT_TRUE (h.processor().getAnalyser()->isBlockReady());
    scope->setVisible (true);
    EXPECT_TRUE (scope->isTimerRunning());
    EXPECT_EQ (scope->getTraceColour(), getThemeColour ("componentBackground"));
}

TEST_F (Playing, WithTwoVoicesTheLaterOneInVoiceOrderDecides)
{
    // Velocity moves each voice along x, so the two voices sit apart.
    set ("morph linear", 0.0f);
    set ("vector x", 0.0f);
    set ("vector y", 0.5f);
    // This is a copy, so the added route has no effect until the table is handed back to the
    // processor.
    auto table = h.processor().getModulationSources();
    table[quarn::Sources::velocity].routes.push_back ({ quarn::Destinations::morphVectorX, 1.0, true, true });
    h.processor().setModulationSources (table);

    juce::Component holder;
    holder.setSize (287, 118);
    auto scope = h.makePanel<quarn::V2Scope> (287, 118);
    holder.addAndMakeVisible (*scope);

    play ({ { 48, 20 }, { 67, 120 } });
    renderAndTick (4, [&] { scope->timerCallback(); });

    int sounding = 0;
    for (int i = 0; i < quarn::VoiceManager::numVoices; ++i)
        sounding += voices().getVoice (i).isActive() ? 1 : 0;
    // With fewer than two voices, the later one in voice order would prove nothing.
    ASSERT_EQ (sounding, 2);
    auto& last = voices().getVoice (lastSoundingVoice());
    EXPECT_EQ (scope->getTraceColour(), quarn::V2Scope::colourAt (last.getDisplayX(), last.getDisplayY()));

    // The voices stop: the colour stays.
    const auto colour = scope->getTraceColour();
    h.processor().getSynth().releaseHeldNotes();
    for (int b = 0; b < 400 && lastSoundingVoice() >= 0; ++b)
        h.host.process (512);
    renderAndTick (2, [&] { scope->timerCallback(); });
    EXPECT_EQ (scope->getTraceColour(), colour);
}

TEST (ScopeColour, TheCornersAreTheSourceColoursAndTheEdgesBlendThem)
{
    // No harness is made here, so the theme has to be built before colours are looked up.
    quarn::buildColourTheme();
    EXPECT_EQ (quarn::V2Scope::colourAt (1.0f, 0.0f), getThemeColour ("source3"));
    EXPECT_EQ (quarn::V2Scope::colourAt (0.0f, 1.0f), getThemeColour ("source1"));
    EXPECT_EQ (quarn::V2Scope::colourAt (1.0f, 1.0f), getThemeColour ("source2"));
    EXPECT_EQ (quarn::V2Scope::colourAt (0.0f, 0.0f), getThemeColour ("source4"));
    EXPECT_EQ (quarn::V2Scope::colourAt (0.5f, 0.0f), getThemeColour ("source4").interpolatedWith (getThemeColour ("source3"), 0.5f));
}
