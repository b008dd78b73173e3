/*
 * Drives the plugin through its host parameters and reads the effect back from the synth, the loop
 * player, the controller map and the parameter texts. A change enters as a plain or normalised
 * value on a parameter and has to arrive in the engine converted and clamped. The source slot
 * tests first put files into a library on disk and then construct the processor, whose slots pick
 * entries from the resulting choice list by index. That list is shared static state, so the
 * library helper rebuilds it on the way out.
 */
#include "core/ParameterChoices.h"
#include "core/PluginProcessor.h"
#include "core/Synth.h"
#include "support/GoldenParameterIds.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using lumivane::test::param;
using lumivane::test::ProcessorHarness;
using lumivane::test::setPlain;

namespace
{
// A content library under the test program's content roots, removed again afterwards.
struct ContentLibrary
{
    // Clears what an earlier, interrupted run may have left, since the tests compare the complete
    // choice list and count on fixed indices.
    ContentLibrary()
    {
        factory().deleteRecursively();
        user().deleteRecursively();
    }

    ~ContentLibrary()
    {
        factory().deleteRecursively();
        user().deleteRecursively();
        // The choice lists outlive the test, so they are rebuilt after the files are gone;
        // otherwise later tests would still see the deleted sources.
        quarn::ParameterChoices::rebuildDynamicChoiceLists();
    }

    // Only the sources folder below the root is used, so clearing the library leaves the rest of
    // the root alone.
    static juce::File factory() { return juce::File (juce::SystemStats::getEnvironmentVariable ("LUMIVANE_FACTORY_ROOT", {})).getChildFile ("sources"); }
    static juce::File user() { return juce::File (juce::SystemStats::getEnvironmentVariable ("LUMIVANE_USER_ROOT", {})).getChildFile ("sources"); }

    static void add (const juce::File& file)
    {
        // Writing a file does not create its folders, so nested names such as Synth/Sine.smset
        // need this first.
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("set");
    }
};
} // namespace

TEST (CoreParameters, HostOrderIsTheGoldenList)
{
    TavorineAudioProcessor processor;
    std::vector<std::string> ids;
    for (auto* p : processor.getParameters())
        ids.push_back (dynamic_cast<juce::RangedAudioParameter*> (p)->paramID.toStdString());
    // Comparing whole vectors checks order and count too. Hosts may address parameters by
    // position, so inserting or moving one can break saved automation even when every ID still
    // exists.
    EXPECT_EQ (ids, lumivane::test::goldenParameterIds());
}

TEST (CoreParameters, DefaultsAndTextsAsStored)
{
    TavorineAudioProcessor processor;
    struct Case { const char* id; const char* text; };
    const Case cases[] = {
        { "MASTER level", "+0.00 dB" }, { "MASTER pan", "0.00" }, { "bendup", "48" }, { "bpm", "120" },
        { "polyphony", "poly" }, { "midi mode", "MIDI" }, { "fretless scale", "chromatic" },
        { "fretless base note", "B" }, { "fretless speed", "0.25" }, { "portamento", "0" },
        { "morph linear", "On" }, { "loop level", "-6.00 dB" }, { "display frets", "On" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (param (processor, c.id).getCurrentValueAsText(), c.text) << c.id;

    EXPECT_NEAR (param (processor, "MASTER level").getValue(), 0.5f, 1e-4f); // 0 dB at mid travel
    // These two lines only convert the mid position and leave the parameter as it is. They pin the
    // curve of the range: half travel means 500 for the portamento and 0 dB for the loop level,
    // although the latter starts at -6 dB.
    EXPECT_NEAR (param (processor, "portamento").convertFrom0to1 (0.5f), 500.0f, 0.5f);
    EXPECT_NEAR (param (processor, "loop level").convertFrom0to1 (0.5f), 0.0f, 0.01f);
}

TEST (CoreParameters, ChangesReachTheEngine)
{
    ProcessorHarness h;
    auto& p = *h.processor;
    auto& synth = p.getSynth();

    EXPECT_DOUBLE_EQ (synth.getMasterGainTarget(), 1.0);
    setPlain (p, "MASTER level", -96.0f);
    // The lowest level of the parameter is quiet but not silent: -96 dB is a gain of about
    // 0.0000158. The tolerance is small enough to tell that from zero.
    EXPECT_NEAR (synth.getMasterGainTarget(), std::pow (10.0, -96.0 / 20.0), 1e-9);
    setPlain (p, "MASTER pan", -0.5f);
    EXPECT_DOUBLE_EQ (synth.getMasterPanTarget(), -0.5);

    setPlain (p, "bendup", 97.0f);
    // One step above the limit arrives as 96.
    EXPECT_EQ (synth.getBendUp(), 96);
    setPlain (p, "benddown", 12.0f);
    EXPECT_EQ (synth.getBendDown(), 12);

    setPlain (p, "bpm", 90.0f);
    EXPECT_EQ (synth.getTempo(), 90.0);

    // The two values sit on either side of the 0.5 threshold, so a parameter that rounded 0.49 up
    // on its way to the engine would fail.
    for (const auto& [value, vuzo] : { std::pair { 0.49f, false }, std::pair { 0.5f, true } })
    {
        setPlain (p, "MFX reverb type", value);
        EXPECT_EQ (synth.getParams().getReverbType() >= 0.5f, vuzo) << value;
    }

    setPlain (p, "loop level", -100.0f); // below the range: clamps to -96
    EXPECT_NEAR (p.getLoopPlayer().getGain(), std::pow (10.0f, -96.0f / 20.0f), 1e-7f);
    // Bypasses the parameter and its clamp, so the player itself sees -100 dB, which it turns into
    // exact silence. Through the parameter the same value ended at -96 dB with a gain above zero.
    p.getLoopPlayer().setLevelDb (-100.0f);
    EXPECT_EQ (p.getLoopPlayer().getGain(), 0.0f);
}

TEST (CoreParameters, VectorControllersAreMapped)
{
    TavorineAudioProcessor processor;
    auto& map = processor.getSynth().getControllerMap();
    EXPECT_EQ (map.getParameterId (113), "vector x");
    EXPECT_EQ (map.getParameterId (114), "vector y");
    // The map is read in both directions, because a controller and its parameter have to find each
    // other from either side.
    EXPECT_EQ (map.controllerForId ("vector x"), 113);
    EXPECT_EQ (map.getParameterId (1), "");
}

TEST (CoreParameters, NonFiniteTextsLeaveEveryParameterUnchanged)
{
    TavorineAudioProcessor processor;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ranged->setValueNotifyingHost (0.25f);
        // Read back instead of assumed to be 0.25, since a stepped parameter may move to its
        // nearest legal value.
        const float before = ranged->getValue();
        // The last text looks like an ordinary number but is too large for a double, so parsing it
        // can give infinity just as the others give non-finite values.
        for (const char* text : { "nan", "inf", "-inf", "1e999" })
        {
            // A text conversion always yields some value to set, so rejecting a text means
            // returning the current value, which makes this call change nothing.
            ranged->setValueNotifyingHost (ranged->getValueForText (text));
            EXPECT_EQ (ranged->getValue(), before) << ranged->paramID << " <- " << text;
        }
    }
}

TEST (CoreParameters, SourceSlotsNameFilesOfTheLibrary)
{
    // Declared before the processor and so destroyed after it: the files stay in place for as long
    // as the processor exists.
    ContentLibrary library;
    ContentLibrary::add (ContentLibrary::factory().getChildFile ("Synth/Sine.smset"));
    ContentLibrary::add (ContentLibrary::user().getChildFile ("X.smset"));

    TavorineAudioProcessor processor;
    const auto sources = *quarn::ParameterChoices::sourceModelChoices.snapshot();
    // Factory names start below the sources folder, while user names keep that folder as their
    // first part. The slot paths checked below have the same form without the leading slash and
    // with the file extension.
    EXPECT_EQ (sources, (std::vector<std::string> { "/Synth/Sine", "/sources/X" }));

    auto& synth = processor.getSynth();
    EXPECT_EQ (synth.getSourcePath (1), "Synth/Sine.smset"); // every slot starts at index 0

    setPlain (processor, "model2", 1.0f);
    EXPECT_EQ (synth.getSourcePath (2), "sources/X.smset");
    EXPECT_EQ (param (processor, "model2").getCurrentValueAsText(), "/sources/X");

    // Index 7 lies past the two entries of the list. The slot then names no file and shows the
    // text for an empty slot, instead of falling back to the nearest entry.
    setPlain (processor, "model3", 7.0f);
    EXPECT_EQ (synth.getSourcePath (3), "");
    EXPECT_EQ (param (processor, "model3").getCurrentValueAsText(), "empty");

    // A new source that sorts first does not move the slots to their neighbours.
    ContentLibrary::add (ContentLibrary::factory().getChildFile ("Bass/A.smset"));
    // The refresh puts Bass/A at index 0 and pushes Sine from 0 to 1 and X from 1 to 2. The slots
    // therefore have to follow their names, as keeping the old indices would turn slot 1 into
    // Bass/A and slot 2 into Sine.
    processor.refreshSourceModels();
    EXPECT_EQ (param (processor, "model1").getCurrentValueAsText(), "/Synth/Sine");
    EXPECT_EQ (param (processor, "model2").getCurrentValueAsText(), "/sources/X");
    EXPECT_EQ (synth.getSourcePath (1), "Synth/Sine.smset");
    EXPECT_EQ (synth.getSourcePath (2), "sources/X.smset");
}

// A source change is made on the thread that asks for it, unless that may be the audio thread:
// once the host prepared the processor, a change from any thread but the message thread is made by
// the source change thread, without the message thread's help.
TEST (CoreParameters, SourceChangesFromOtherThreadsAreMadeAtOnceOrByTheSourceChangeThread)
{
    ContentLibrary library;
    ContentLibrary::add (ContentLibrary::factory().getChildFile ("Synth/Sine.smset"));
    ContentLibrary::add (ContentLibrary::factory().getChildFile ("Synth/Square.smset"));

    TavorineAudioProcessor processor;
    auto& synth = processor.getSynth();
    ASSERT_EQ (synth.getSourcePath (1), "Synth/Sine.smset");

    // Not prepared yet (a host restoring parameters one by one): made before the call returns.
    std::thread host ([&] { setPlain (processor, "model1", 1.0f); });
    // There is no waiting after the join: the path must already have changed when the parameter
    // call returned on the other thread.
    host.join();
    EXPECT_EQ (synth.getSourcePath (1), "Synth/Square.smset");

    // From here on the same kind of call takes the other route, through the source change thread.
    processor.prepareToPlay (48000.0, 256);
    // Goes back to index 0, so that the expected path differs from the current one and the change
    // can be seen.
    std::thread automation ([&] { setPlain (processor, "model1", 0.0f); });
    automation.join();

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // The wait only sleeps and dispatches no messages, so a change that needed the message thread
    // would never arrive. After five seconds the loop gives up and the check below reports the
    // failure.
    while (synth.getSourcePath (1) != "Synth/Sine.smset" && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (synth.getSourcePath (1), "Synth/Sine.smset");
}
