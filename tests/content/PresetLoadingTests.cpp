/*
 * Checks how the preset manager loads presets and reports it, using a processor built by a
 * harness. A load comes in as a file, text, a parsed document, a list index, a name or a program
 * number. The tests then read back the name, bank, file and program index, and the "MASTER level"
 * text, which tells whose values took effect. A recording listener checks for one start and one
 * end event. On the message thread calls act at once; program and bank changes from other threads
 * wait until the message loop is pumped.
 */
#include "ContentFixtures.h"

#include "content/PresetManager.h"
#include "core/PluginProcessor.h"
#include "core/PresetDocument.h"
#include "support/ProcessorHarness.h"

#include <thread>

using namespace lumivane::test;
using quarn::PresetManager;

namespace
{
struct RecordingListener : PresetManager::Listener
{
    void presetLoadStarting() override { note ("starting"); }
    void presetLoaded() override { note ("loaded"); }

    void note (const char* what)
    {
        events.add (what);
        // The mark is never cleared, so a single event on a wrong thread still shows at the end of
        // the test.
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            offMessageThread = true;
    }

    juce::StringArray events;
    bool offMessageThread = false;
};

// Notes whether processing was suspended whenever the load changed "MASTER level".
struct SuspensionProbe : juce::AudioProcessorParameter::Listener
{
    // The parameter is held by reference, so it must exist, and the probe must be destroyed before
    // its processor.
    SuspensionProbe (TavorineAudioProcessor& p) : processor (p), parameter (*p.getValueTreeState().getParameter ("MASTER level"))
    {
        parameter.addListener (this);
    }
    ~SuspensionProbe() override { parameter.removeListener (this); }

    // JUCE calls this synchronously on the thread that sets the value, so the suspension state
    // read here is the one in force during the change.
    void parameterValueChanged (int, float) override
    {
        ++changes;
        if (! processor.isSuspended())
            changedWhileRunning = true;
    }
    void parameterGestureChanged (int, bool) override {}

    TavorineAudioProcessor& processor;
    juce::AudioProcessorParameter& parameter;
    int changes = 0;
    bool changedWhileRunning = false;
};

// Call this on the message thread. The loop runs in 5 ms slices with the condition checked between
// them, so it ends soon after the condition holds. A condition that stays false turns it into a
// fixed wait, as in the burst test.
template <typename Condition>
bool pumpMessagesUntil (Condition done, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return done();
}

class PresetLoading : public ContentTest
{
protected:
    // The base set-up runs before the processor is built, and TearDown reverses the order: the
    // listener leaves while its manager is alive, then the processor goes, then the base cleans
    // up.
    void SetUp() override
    {
        ContentTest::SetUp();
        harness = std::make_unique<ProcessorHarness>();
        manager().addListener (&listener);
    }

    void TearDown() override
    {
        manager().removeListener (&listener);
        harness.reset();
        ContentTest::TearDown();
    }

    TavorineAudioProcessor& processor() { return *harness->processor; }
    PresetManager& manager() { return processor().getPresetManager(); }
    juce::String level() { return processor().getValueTreeState().getParameter ("MASTER level")->getCurrentValueAsText(); }

    std::unique_ptr<ProcessorHarness> harness;
    RecordingListener listener;
};

// Also run under ThreadSanitizer: requests cross from another thread to the message thread.
using PresetProgramChangeConcurrency = PresetLoading;

const juce::StringArray oneBracket { "starting", "loaded" };
} // namespace

TEST_F (PresetLoading, AFileLoadRecordsThatFileItsBankAndItsIndex)
{
    writePreset (userPresets(), "Mine", "Keys", "Another");
    // Two presets share the name Warm Pad, so a lookup by name could pick the wrong one; bank and
    // level must come from the file passed in. The category is set to Keys to show that loading a
    // file from Pads leaves it alone.
    const auto mine = writePreset (userPresets(), "Mine", "Pads", "Warm Pad", presetText ("-6.00 dB"));
    const auto user = writePreset (userPresets(), "User", "Pads", "Warm Pad", presetText ("-12.00 dB"));
    manager().setCurrentCategory ("Keys");

    manager().loadPresetFile (mine);
    EXPECT_EQ (level(), "-6.00 dB");
    EXPECT_EQ (manager().getCurrentBank(), "Mine");
    EXPECT_EQ (manager().getCurrentPresetFile(), mine);
    EXPECT_EQ (manager().getCurrentPresetName(), "Warm Pad");
    EXPECT_EQ (manager().getCurrentProgram(), 1); // after "Another" in Mine's "All" list
    EXPECT_EQ (processor().getCurrentProgram(), 1);
    EXPECT_EQ (manager().getCurrentCategory(), "Keys");

    manager().loadPresetFile (user);
    EXPECT_EQ (manager().getCurrentBank(), "User");
    EXPECT_EQ (manager().getCurrentPresetFile(), user);
    EXPECT_EQ (manager().getCurrentProgram(), 0);

    // Through the preset list of a bank and category, and by name.
    manager().setCurrentBank ("Mine");
    manager().setCurrentCategory ("Pads");
    // Index 0 counts within Pads, while the same preset is program 1 in the bank's "All" list.
    manager().loadPresetAtIndex (0);
    EXPECT_EQ (manager().getCurrentPresetFile(), mine);
    EXPECT_EQ (level(), "-6.00 dB");

    EXPECT_TRUE (manager().loadPresetByName ("User", "Warm Pad"));
    EXPECT_EQ (manager().getCurrentPresetFile(), user);
    EXPECT_EQ (manager().getCurrentBank(), "User");
    EXPECT_EQ (level(), "-12.00 dB");
}

TEST_F (PresetLoading, ADocumentWithoutFileIsMatchedByNameInTheLibrary)
{
    writePreset (factoryPresets(), "Sarvik", "Keys", "Bright");
    const auto warm = writePreset (userPresets(), "Mine", "Pads", "Warm Pad");
    auto document = PresetDocument::parse (presetText ("-3.00 dB"));
    ASSERT_NE (document, nullptr);

    // A host state restore: the load proper, with no notifications.
    document->setAttribute ("name", "warm PAD");
    manager().loadPreset (*document);
    EXPECT_EQ (level(), "-3.00 dB");
    // The match ignores letter case, and the current name takes the file's spelling. The match
    // supplies bank, file and index, while the level comes from the document.
    EXPECT_EQ (manager().getCurrentPresetName(), "Warm Pad");
    EXPECT_EQ (manager().getCurrentBank(), "Mine");
    EXPECT_EQ (manager().getCurrentPresetFile(), warm);
    EXPECT_EQ (manager().getCurrentProgram(), 0);
    EXPECT_TRUE (listener.events.isEmpty());

    // No match: the name is taken, bank, file and index stay.
    document->setAttribute ("name", "Nowhere");
    manager().loadPreset (*document);
    EXPECT_EQ (manager().getCurrentPresetName(), "Nowhere");
    EXPECT_EQ (manager().getCurrentBank(), "Mine");
    EXPECT_EQ (manager().getCurrentPresetFile(), warm);

    // No name at all: the current name becomes "", nothing else moves.
    document->removeAttribute ("name");
    manager().loadPreset (*document);
    EXPECT_EQ (manager().getCurrentPresetName(), "");
    EXPECT_EQ (manager().getCurrentPresetFile(), warm);
    EXPECT_EQ (manager().getCurrentProgram(), 0);
}

TEST_F (PresetLoading, InitIsInitUnlessTheLibraryHoldsAnInitFile)
{
    EXPECT_EQ (manager().getCurrentPresetName(), "");
    // With no file to match, the name is INIT and the bank stays at Sarvik, where a new manager
    // starts.
    manager().loadInitPreset();
    EXPECT_EQ (manager().getCurrentPresetName(), "INIT");
    EXPECT_EQ (manager().getCurrentBank(), "Sarvik");
    EXPECT_EQ (listener.events, oneBracket);

    writePreset (userPresets(), "Mine", "Basics", "Aaa");
    const auto init = writePreset (userPresets(), "Mine", "Basics", "init");
    // Now the name matches a file, ignoring letter case, so its spelling, bank and place are
    // taken: Aaa is 0 and init is 1.
    manager().loadInitPreset();
    EXPECT_EQ (manager().getCurrentPresetName(), "init");
    EXPECT_EQ (manager().getCurrentBank(), "Mine");
    EXPECT_EQ (manager().getCurrentPresetFile(), init);
    EXPECT_EQ (manager().getCurrentProgram(), 1);
}

TEST_F (PresetLoading, ListenersHearOneBracketPerLoadAroundASuspendedLoad)
{
    const auto file = writePreset (userPresets(), "Mine", "Pads", "Warm Pad", presetText ("-6.00 dB"));
    // This is well-formed XML with a foreign root element. Such a load still sends both events but
    // records no name or bank, unlike text that does not parse, which sends nothing.
    const auto foreign = writeFile (userPresets(), "Mine/Pads/Foreign.lumivane2preset", "<something_else name=\"Foreign\"/>");

    struct Case
    {
        const char* what;
        std::function<void (PresetManager&)> load;
        bool recordsName;
    };
    const Case cases[] = {
        { "file", [&] (PresetManager& m) { m.loadPresetFile (file); }, true },
        { "text", [] (PresetManager& m) { m.loadPresetText (presetText ("-9.00 dB")); }, true },
        { "INIT", [] (PresetManager& m) { m.loadInitPreset(); }, true },
        { "foreign root file", [&] (PresetManager& m) { m.loadPresetFile (foreign); }, false },
        { "foreign root text", [] (PresetManager& m) { m.loadPresetText ("<other/>"); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a bank and a name that no file has, so both stay as given. The
        // level of +3.00 dB differs from the file and text cases, so those loads change the
        // parameter.
        manager().setCurrentBank ("Before");
        auto before = PresetDocument::parse (presetText ("+3.00 dB"));
        before->setAttribute ("name", "Before");
        manager().loadPreset (*before);
        ASSERT_EQ (manager().getCurrentPresetName(), "Before");
        listener.events.clear();

        // Created after the baseline load, so that it watches the load under test alone.
        const SuspensionProbe probe (processor());
        c.load (manager());

        EXPECT_EQ (listener.events, oneBracket);
        EXPECT_FALSE (listener.offMessageThread);
        EXPECT_FALSE (probe.changedWhileRunning);
        EXPECT_FALSE (processor().isSuspended());
        EXPECT_EQ (manager().getCurrentPresetName() != "Before", c.recordsName);
        if (! c.recordsName)
        {
            EXPECT_EQ (manager().getCurrentBank(), "Before");
        }
    }
}

TEST_F (PresetLoading, WhatDoesNotParseChangesNothing)
{
    const auto good = writePreset (userPresets(), "Mine", "Pads", "Good", presetText ("-6.00 dB"));
    const auto broken = writeFile (userPresets(), "Mine/Pads/Broken.lumivane2preset", "<lumivane2_preset version=\"1.0\"><param");
    manager().loadPresetFile (good);
    listener.events.clear();

    // The sixth entry sets the bank and category that the two after it rely on, so the order
    // matters. Pads then lists Broken at 0 and Good at 1, which makes 2 the first index past the
    // end.
    const std::function<void()> loads[] = {
        [&] { manager().loadPresetFile (broken); },
        [&] { manager().loadPresetFile (userPresets().getChildFile ("Mine/Pads/Missing.lumivane2preset")); },
        [&] { manager().loadPresetFile (userPresets().getChildFile ("Mine")); },
        [&] { manager().loadPresetText ("not xml at all"); },
        [&] { manager().loadPresetText ({}); },
        [&] { manager().setCurrentBank ("Mine"); manager().setCurrentCategory ("Pads"); manager().loadPresetAtIndex (0); }, // Broken
        [&] { manager().loadPresetAtIndex (2); },
        [&] { manager().loadPresetAtIndex (-1); },
    };

    for (const auto& load : loads)
        load();

    EXPECT_TRUE (listener.events.isEmpty());
    EXPECT_EQ (manager().getCurrentPresetName(), "Good");
    EXPECT_EQ (manager().getCurrentPresetFile(), good);
    EXPECT_EQ (level(), "-6.00 dB");

    // By name: a file that does not load is no success, and a name not found is none either.
    EXPECT_FALSE (manager().loadPresetByName ("Mine", "Broken"));
    EXPECT_FALSE (manager().loadPresetByName ("Sarvik", "Good"));
    EXPECT_FALSE (manager().loadPresetByName ("Mine", "good")); // names match exactly
    // The failed lookups leave the current bank alone, even the one that asked for Sarvik.
    EXPECT_EQ (manager().getCurrentBank(), "Mine");
    EXPECT_EQ (manager().getCurrentPresetName(), "Good");
    EXPECT_TRUE (listener.events.isEmpty());
}

TEST_F (PresetLoading, AListenerMayLeaveDuringANotification)
{
    struct Leaving : PresetManager::Listener
    {
        PresetManager* manager = nullptr;
        int heard = 0;
        // This removal happens while the manager is still notifying, so its loop must cope with a
        // list that shrinks under it.
        void presetLoadStarting() override { ++heard; manager->removeListener (this); }
        void presetLoaded() override { ++heard; }
    } leaving;
    leaving.manager = &manager();

    // Added twice and removed once, this listener hears one event in two loads; a second entry
    // would have raised the count. The null pointer must be ignored, or the next load would try to
    // notify it.
    manager().addListener (&leaving);
    manager().addListener (&leaving);
    manager().addListener (nullptr);
    manager().loadInitPreset();
    manager().loadInitPreset();

    EXPECT_EQ (leaving.heard, 1);
    EXPECT_EQ (listener.events.size(), 4);
}

TEST_F (PresetLoading, ProgramChangesAndBankSelectsOnTheMessageThread)
{
    writePreset (factoryPresets(), "Sarvik", "A", "S0", presetText ("-1.00 dB"));
    writePreset (factoryPresets(), "Sarvik", "B", "S1", presetText ("-2.00 dB"));
    writePreset (userPresets(), "User", "A", "U0", presetText ("-3.00 dB"));

    // On the message thread the load is finished when this returns. Programs count in the bank's
    // "All" list, so S0 in category A is 0 and S1 in B is 1.
    processor().setCurrentProgram (1);
    EXPECT_EQ (manager().getCurrentPresetName(), "S1");
    EXPECT_EQ (processor().getCurrentProgram(), 1);
    EXPECT_EQ (level(), "-2.00 dB");

    // A bank select changes where later program numbers look, and loads nothing by itself.
    manager().selectBankByIndex (1);
    EXPECT_EQ (manager().getCurrentBank(), "User");
    processor().setCurrentProgram (0);
    EXPECT_EQ (manager().getCurrentPresetName(), "U0");

    // A bank beyond the list is ignored, so later program changes still work.
    manager().selectBankByIndex (2);
    manager().selectBankByIndex (-1);
    EXPECT_EQ (manager().getCurrentBank(), "User");

    listener.events.clear();
    processor().setCurrentProgram (5);  // beyond the bank
    processor().setCurrentProgram (-1); // ignored by the processor
    EXPECT_TRUE (listener.events.isEmpty());
    EXPECT_EQ (manager().getCurrentPresetName(), "U0");

    manager().selectBankByIndex (0);
    processor().setCurrentProgram (0);
    EXPECT_EQ (manager().getCurrentPresetName(), "S0");
    EXPECT_EQ (listener.events, oneBracket);
}

TEST_F (PresetProgramChangeConcurrency, AProgramChangeFromAnotherThreadLoadsLaterOnTheMessageThread)
{
    writePreset (factoryPresets(), "Sarvik", "A", "S0", presetText ("-1.00 dB"));
    writePreset (userPresets(), "User", "A", "U0", presetText ("-3.00 dB"));
    writePreset (userPresets(), "User", "A", "U1", presetText ("-4.00 dB"));

    std::thread audio ([this] {
        processor().setCurrentProgram (0);
    });
    // After the join the request is complete and the other thread has ended, so reading the
    // manager does not race with it.
    audio.join();

    // Nothing happened yet: the request waits for the message thread.
    EXPECT_EQ (manager().getCurrentPresetName(), "");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return manager().getCurrentPresetName() == "S0"; }));
    EXPECT_EQ (level(), "-1.00 dB");
    EXPECT_EQ (listener.events, oneBracket);
    EXPECT_FALSE (listener.offMessageThread);

    // A bank select and a program change from MIDI: the bank is applied first.
    std::thread midi ([this] {
        processor().getPresetManager().selectBankByIndex (1);
        processor().setCurrentProgram (1);
    });
    midi.join();
    // A bank select from another thread waits as well, so the old bank still shows. Program 1
    // exists in User but not in Sarvik, so applying the program before the bank would load
    // nothing.
    EXPECT_EQ (manager().getCurrentBank(), "Sarvik");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return manager().getCurrentPresetName() == "U1"; }));
    EXPECT_EQ (manager().getCurrentBank(), "User");
    EXPECT_EQ (level(), "-4.00 dB");

    // A burst of changes loads the last one, once.
    listener.events.clear();
    std::thread burst ([this] {
        for (int i = 0; i < 100; ++i)
            processor().setCurrentProgram (i % 2);
    });
    burst.join();
    // U1 is still current from the step before, so this can return at once. The 50 ms pump after
    // it delivers the waiting request, program 1 from i = 99, and would also reveal a second load.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return manager().getCurrentPresetName() == "U1"; }));
    pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (listener.events, oneBracket);
}

TEST_F (PresetLoading, HostProgramNamesCountBanksIn128s)
{
    writePreset (factoryPresets(), "Sarvik", "Cat", "First");
    writePreset (userPresets(), "Bank 2", "Cat", "Second");
    for (int i = 0; i < 50; ++i)
        writePreset (userPresets(), "Bank 10", "Cat", "P " + juce::String (i));

    // A program number is bank * 128 + preset, so 300 is 2 * 128 + 44. Banks count in list order:
    // Sarvik, Bank 2, Bank 10.
    EXPECT_EQ (processor().getProgramName (300), "P 44"); // bank 2, preset 44
    EXPECT_EQ (processor().getProgramName (128), "Second");
    EXPECT_EQ (processor().getProgramName (0), "First");
    // Sarvik has a single preset and there are three banks, so neither program 1 nor program 384,
    // the start of bank 3, has a name.
    EXPECT_EQ (processor().getProgramName (1), "");
    EXPECT_EQ (processor().getProgramName (3 * 128), "");
}
