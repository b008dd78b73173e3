/*
 * Pins down the choice lists behind the parameters: fixed texts, exact lookup, the lists rebuilt
 * at run time, and how source slots react to a rebuild. The run-time tests change a temporary
 * library, call the rebuild and then read snapshots or parameter texts. A slot stores an index,
 * yet it has to keep naming the same source when entries are added, removed or renamed, so the
 * later tests share a fixture that registers its tree for slot updates. The lists are shared by
 * all trees, which is why tests rebuild before relying on their content.
 */
#include "tests/parameters/ParameterTestSupport.h"

#include "keyboard/FretlessScale.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace quarn
{
namespace
{
    using namespace ParameterChoices;

    // Feeds the parameter's current normalised value back through its own text conversion, so a
    // test sees the name the index has in the list at that moment.
    std::string textOf (const juce::RangedAudioParameter& p) { return p.getText (p.getValue(), 1024).toStdString(); }
} // namespace

TEST (ChoiceLists, FixedListsHaveTheirSizeAndEnds)
{
    struct ListCase
    {
        const char* name;
        const ChoiceList& list;
        size_t size;
        const char* first;
        const char* last;
    };

    const ListCase cases[] = {
        { "polyphony", polyphonyChoices, 2, "mono", "poly" },
        { "midi mode", midiModeChoices, 2, "MIDI", "MPE" },
        { "normal/cross", normalCrossChoices, 2, "Normal", "Cross" },
        { "delay sync", delaySyncChoices, 18, "1/16.", "2/1T" },
        { "rate sync", rateSyncChoices, 18, "2/1T", "1/16." },
        { "arp direction", arpDirectionChoices, 6, "Up", "Chord" },
        { "arp octave", arpOctaveChoices, 4, "1 OCT", "4 OCT" },
        { "scale names", scaleNameChoices, 25, "Chromatic", "Whole tone" },
        { "arp division", arpDivisionChoices, 15, "1/32", "2/1" },
        { "arp ratchet", arpRatchetChoices, 8, "0", "8" },
        { "latch", latchChoices, 2, "Lat Off", "Lat On" },
        { "distortion mode", distortionModeChoices, 21, "Soft Clip", "WS Sigmoid" },
        { "bit depth", bitDepthChoices, 7, "2bit", "16bit" },
        { "sample rate", sampleRateChoices, 7, "4K", "96K" },
        { "off/on", offOnChoices, 2, "Off", "On" },
        { "morph mode", morphModeChoices, 4, "Off", "Single" },
        { "note names", noteNameChoices, 12, "C", "B" },
        { "mod sources", modSourceNames, 23, "LFO1", "Pitch Bend" },
        { "mod source short names", modSourceShortNames, 23, "LFO 1", "PB" },
        { "mod destinations", modDestinationChoices, 63, "None", "Arp Expr" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Stops the test on a wrong size, since taking the first or last entry of an empty list is
        // undefined.
        ASSERT_EQ (c.list.size(), c.size);
        EXPECT_EQ (c.list.front(), c.first);
        EXPECT_EQ (c.list.back(), c.last);
    }
}

// Presets store these words; they stay as they are, oddities included.
TEST (ChoiceLists, KeepTheTextsThatPresetsStore)
{
    EXPECT_EQ (scaleNameChoices[3], "Phryigan");
    // The index is not the ratchet number: index 1 reads "2" because "1" is missing from the list.
    EXPECT_EQ (arpRatchetChoices[1], "2");
    EXPECT_EQ (std::count (arpRatchetChoices.begin(), arpRatchetChoices.end(), "1"), 0);

    // The order is A, D, B, C; sorting these would change what a stored index means.
    EXPECT_EQ (modDestinationChoices[32], "Source A Vol");
    EXPECT_EQ (modDestinationChoices[33], "Source D Vol");
    EXPECT_EQ (modDestinationChoices[34], "Source B Vol");
    EXPECT_EQ (modDestinationChoices[35], "Source C Vol");
    // The comma belongs to this one entry; splitting the text there would shift the entries that
    // follow.
    EXPECT_EQ (modDestinationChoices[52], "Delay Left, Time");
    EXPECT_EQ (modDestinationChoices[53], "Delay Right Time");
    EXPECT_EQ (modSourceNames[11], "Release Velocity");
    EXPECT_EQ (modSourceShortNames[18], "CC14");
    EXPECT_EQ (noteNameChoices[1], "C#/Db");
    EXPECT_EQ (morphModeChoices[2], "TwoWay");

    // Delay index i has the text of rate index 17 - i, so "1/16." is at 0 in one and at 17 in the
    // other. This form of the comparison needs the second list to be at least as long as the
    // first; both have 18 entries.
    EXPECT_TRUE (std::equal (delaySyncChoices.begin(), delaySyncChoices.end(), rateSyncChoices.rbegin()));
}

TEST (ChoiceLists, IndexOfChoiceMatchesExactlyAndReportsMisses)
{
    // One lookup with its expected index and stderr output. A miss gives -1 and one line quoting
    // the text, while a hit must print nothing.
    struct LookupCase
    {
        const char* what;
        const ChoiceList& list;
        std::string text;
        std::int64_t index;
        std::string errorLine;
    };

    const ChoiceList none;
    // Empty text is an ordinary value here: it is found at index 1 because an entry equals it, not
    // treated as a miss in advance.
    const ChoiceList withEmptyEntry { "a", "" };

    const LookupCase cases[] = {
        { "exact", offOnChoices, "On", 1, "" },
        { "case differs", offOnChoices, "off", -1, "value not found 'off'\n" },
        { "empty list", none, "On", -1, "value not found 'On'\n" },
        { "empty text, no empty entry", offOnChoices, "", -1, "value not found ''\n" },
        { "empty text, empty entry", withEmptyEntry, "", 1, "" },
        { "prefix is no match", offOnChoices, "O", -1, "value not found 'O'\n" },
        { "comma kept", modDestinationChoices, "Delay Left, Time", 52, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The capture surrounds just the lookup and ends within the same pass, as Google Test
        // allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        const auto index = indexOfChoice (c.list, c.text);
        const auto errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ (index, c.index);
        EXPECT_EQ (errors, c.errorLine);
    }
}

TEST (ChoiceLists, RebuildFillsTheKeyboardScalesFromTheScaleTable)
{
    rebuildDynamicChoiceLists();
    const auto first = fretlessScaleChoices.snapshot();
    // A second rebuild must replace the list; appending to it would give 180 entries instead of
    // 90.
    rebuildDynamicChoiceLists();
    const auto second = fretlessScaleChoices.snapshot();

    ASSERT_EQ (first->size(), 90u);
    EXPECT_EQ (*first, *second);
    EXPECT_EQ (first->front(), "chromatic");
    EXPECT_EQ ((*first)[13], "locrian #2");
    EXPECT_EQ ((*first)[83], "mystery #1");
    EXPECT_EQ (first->back(), "six tone symmetric");

    // Also guards the loop, which uses the table's count to index a snapshot of 90 entries.
    ASSERT_EQ (FretlessScale::getScaleCount(), 90);
    for (int i = 0; i < FretlessScale::getScaleCount(); ++i)
        EXPECT_EQ ((*first)[static_cast<size_t> (i)], FretlessScale::getScaleName (i));
}

TEST (ChoiceLists, WithoutASourceProviderThereAreNoSources)
{
    // An empty provider clears whatever source list was built earlier, so the slot's index has
    // nothing to point at and reads "empty".
    setSourceFileProvider ({});
    rebuildDynamicChoiceLists();

    EXPECT_EQ (sourceModelChoices.size(), 0u);
    test::TreeHost host;
    test::declareSourceSlots (host.tree);
    EXPECT_EQ (textOf (host.parameter ("model1")), "empty");
}

TEST (ChoiceLists, SourceTextsAreFolderAndNameWithoutExtension)
{
    test::TemporaryContentLibrary library;
    library.addFactorySource ("Synth", "Sine.smset");
    library.addFactorySource ("Synth", "Saw 2.smset");
    library.addFactorySource ("Bass", "Low.smset");
    library.addFactorySource ("Bass", "notes.txt");
    library.addUserSource ("X.smset");
    library.addUserSource ("take.two.smset");

    rebuildDynamicChoiceLists();

    // Ordered by folder and then name, ignoring case: "take.two" comes before "X", although a
    // plain byte comparison would put the capital first. One extension is removed, so
    // "take.two.smset" keeps its inner dot, and the .txt file is not listed.
    const ChoiceList expected { "/Bass/Low", "/Synth/Saw 2", "/Synth/Sine", "/sources/take.two", "/sources/X" };
    EXPECT_EQ (*sourceModelChoices.snapshot(), expected);
}

TEST (ChoiceLists, ASnapshotStaysWholeAcrossARebuild)
{
    test::TemporaryContentLibrary library;
    library.addFactorySource ("Synth", "Sine.smset");
    rebuildDynamicChoiceLists();
    // Holds on to the list as it is now. The rebuild publishes a new list rather than editing this
    // one, so a reader in the middle of using it sees no change.
    const auto before = sourceModelChoices.snapshot();

    library.addUserSource ("X.smset");
    rebuildDynamicChoiceLists();

    EXPECT_EQ (*before, ChoiceList { "/Synth/Sine" });
    EXPECT_EQ (*sourceModelChoices.snapshot(), (ChoiceList { "/Synth/Sine", "/sources/X" }));
}

TEST (ChoiceLists, EveryInstanceSeesARebuildAtOnce)
{
    test::TemporaryContentLibrary library;
    test::TreeHost first, second;
    // The slots are declared before the new source is in the list, so the texts expected below can
    // come only from a lookup made when they are asked for.
    test::declareSourceSlots (first.tree);
    test::declareSourceSlots (second.tree);

    library.addUserSource ("X.smset");
    rebuildDynamicChoiceLists();

    EXPECT_EQ (textOf (first.parameter ("model1")), "/sources/X");
    EXPECT_EQ (textOf (second.parameter ("model1")), "/sources/X");
}

//==============================================================================
// Source slots follow their source by name when the list changes underneath them.
class SourceSlotIdentity : public ::testing::Test
{
protected:
    // Every test of the fixture starts from index 0 "/Synth/Sine", 1 "/sources/M", 2 "/sources/X".
    // The list is built before the tree is registered, so that first rebuild has no slots of this
    // tree to move.
    SourceSlotIdentity()
    {
        library.addFactorySource ("Synth", "Sine.smset");
        library.addUserSource ("M.smset");
        library.addUserSource ("X.smset");
        rebuildDynamicChoiceLists();
        test::declareSourceSlots (host.tree);
        addSourceSlotOwner (host.tree);
    }

    // Unregistered while the tree still exists; members are destroyed after this body, and a later
    // rebuild must not reach a dead tree.
    ~SourceSlotIdentity() override { removeSourceSlotOwner (host.tree); }

    std::string slotText (const char* id) const { return textOf (host.parameter (id)); }

    test::TemporaryContentLibrary library;
    test::TreeHost host;
};

TEST_F (SourceSlotIdentity, AnEarlierNewSourceLeavesTheSlotOnItsSource)
{
    host.set ("model1", 2.0f); // "/sources/X"
    host.set ("model2", 0.0f); // "/Synth/Sine"
    ASSERT_EQ (slotText ("model1"), "/sources/X");

    // The list becomes Sine, A, M, X, so X moves from 2 to 3. Left at 2, the slot would silently
    // play M.
    library.addUserSource ("A.smset");
    rebuildDynamicChoiceLists();

    EXPECT_EQ (slotText ("model1"), "/sources/X");
    EXPECT_EQ (host.plainValue ("model1"), 3.0f);
    EXPECT_EQ (slotText ("model2"), "/Synth/Sine");
}

TEST_F (SourceSlotIdentity, ARemovedSourceMovesTheSlotToTheSineNotOnItsNeighbour)
{
    host.set ("model1", 1.0f); // "/sources/M"

    // The list shrinks to Sine, X. Keeping index 1 would put the slot on X, so a source that is
    // gone falls back to the sine at 0.
    library.userSources().getChildFile ("M.smset").deleteFile();
    rebuildDynamicChoiceLists();
    EXPECT_EQ (slotText ("model1"), "/Synth/Sine");
    EXPECT_EQ (host.plainValue ("model1"), 0.0f);

    // Without a sine in the library the slot names no source at all.
    host.set ("model1", 1.0f); // "/sources/X"
    library.userSources().getChildFile ("X.smset").deleteFile();
    // Both remaining sources are now gone. The slot gets 65535, an index past the end of the list,
    // which reads as "empty".
    library.factorySources().deleteRecursively();
    rebuildDynamicChoiceLists();
    EXPECT_EQ (slotText ("model1"), "empty");
    EXPECT_EQ (host.plainValue ("model1"), 65535.0f);
}

TEST_F (SourceSlotIdentity, ARenamedSourceIsFollowedWhenTheRenameIsToldAndGoneOtherwise)
{
    // Returns whether the move succeeded, so that a failed file operation is not mistaken for a
    // failure of the slot logic.
    const auto rename = [this] (const char* from, const char* to) {
        return library.userSources().getChildFile (from).moveFileTo (library.userSources().getChildFile (to));
    };
    host.set ("model1", 1.0f); // "/sources/M"
    host.set ("model2", 2.0f); // "/sources/X"

    ASSERT_TRUE (rename ("M.smset", "Z.smset"));
    // The names are given as choice texts, not file names. The list is now Sine, X, Z, so model1
    // goes from 1 to 2 and model2 from 2 to 1.
    rebuildDynamicChoiceLists (SourceRename { "/sources/M", "/sources/Z" });
    EXPECT_EQ (slotText ("model1"), "/sources/Z");
    EXPECT_EQ (host.plainValue ("model1"), 2.0f);
    EXPECT_EQ (slotText ("model2"), "/sources/X");
    EXPECT_EQ (host.plainValue ("model2"), 1.0f);

    ASSERT_TRUE (rename ("Z.smset", "B.smset"));
    // Without the rename, Z simply looks removed and B looks new, so model1 falls back to the
    // sine. X is still found by its name.
    rebuildDynamicChoiceLists();
    EXPECT_EQ (slotText ("model1"), "/Synth/Sine");
    EXPECT_EQ (slotText ("model2"), "/sources/X");
}

// Set by a rebuild, a slot stays out of the undo history.
TEST_F (SourceSlotIdentity, RestoringAddsNoUndoStep)
{
    host.tree.state = juce::ValueTree ("parameters"); // the tree keeps undoable copies, as the processor's does
    host.set ("model1", 2.0f);                       // "/sources/X"
    // Writes the value set above into the state first, so that clearing the history also drops
    // that step and anything undoable later comes from the rebuild.
    host.tree.copyState();
    host.undoManager.clearUndoHistory();

    library.addUserSource ("A.smset");
    rebuildDynamicChoiceLists();
    host.tree.copyState(); // flushes what the tree still holds back

    EXPECT_EQ (host.plainValue ("model1"), 3.0f);
    EXPECT_FALSE (host.undoManager.canUndo());
}

// The factory installer rebuilds on a thread of its own: the lists change there, the slots are
// set on the message thread, and a second rebuild before that keeps what the first remembered.
TEST_F (SourceSlotIdentity, ARebuildOffTheMessageThreadSetsTheSlotsOnTheMessageThread)
{
    // Counts the changes and how many of them arrived on a thread other than the message thread.
    struct Recorder final : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override
        {
            ++changes;
            offMessageThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 0 : 1;
        }
        int changes = 0, offMessageThread = 0;
    } recorder;

    ASSERT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    host.set ("model1", 2.0f); // "/sources/X"
    host.set ("model2", 1.0f); // "/sources/M"
    host.tree.addParameterListener ("model1", &recorder);

    library.addUserSource ("A.smset");
    // Joined at once, so the rebuild is complete before the library changes again, while the
    // message loop has had no chance to run.
    std::thread ([] { rebuildDynamicChoiceLists(); }).join();
    library.addUserSource ("B.smset");
    library.userSources().getChildFile ("M.smset").deleteFile();
    // The list goes from Sine, A, M, X to Sine, A, B, X while the slots still hold their old
    // indices. Remembering them afresh here would take model1's index 2 for M and model2's index 1
    // for A, so the names from before the first rebuild must be kept.
    std::thread ([] { rebuildDynamicChoiceLists(); }).join();
    EXPECT_EQ (host.plainValue ("model1"), 2.0f);

    // Runs the message loop so that the waiting slot update can take place; until then index 2
    // reads "/sources/B".
    EXPECT_TRUE (lumivane::test::pumpUntil ([this] { return slotText ("model1") == "/sources/X"; }, 2000));
    host.tree.removeParameterListener ("model1", &recorder);
    EXPECT_EQ (host.plainValue ("model1"), 3.0f); // Sine, A, B, X
    // M was deleted between the rebuilds, so this slot takes the fallback.
    EXPECT_EQ (slotText ("model2"), "/Synth/Sine");
    // Two rebuilds lead to one change: the slot goes straight from 2 to 3 with no step in between.
    EXPECT_EQ (recorder.changes, 1);
    EXPECT_EQ (recorder.offMessageThread, 0);
}

TEST_F (SourceSlotIdentity, ASlotPastTheEndIsLeftAlone)
{
    host.set ("model3", 40.0f);
    ASSERT_EQ (slotText ("model3"), "empty");

    const auto kept = rememberSourceSlots (host.tree);
    // Entry 2 belongs to model3. Index 40 names no source in a list of three, so there is nothing
    // to remember, and restoring leaves the value as it is instead of choosing the sine as for a
    // removed source.
    EXPECT_FALSE (kept[2].has_value());

    library.addUserSource ("A.smset");
    rebuildDynamicChoiceLists();
    restoreSourceSlots (host.tree, kept);

    EXPECT_EQ (host.plainValue ("model3"), 40.0f);
}

TEST_F (SourceSlotIdentity, RestoringTellsTheListenersTheNewIndex)
{
    // Keeps the values reported for model1 in order, so an extra or repeated notification would
    // show up too.
    struct Recorder final : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String& id, float value) override
        {
            if (id == "model1")
                values.push_back (value);
        }
        std::vector<float> values;
    } recorder;

    host.set ("model1", 2.0f); // "/sources/X"
    // Added after the slot is set, so the initial 2 is not recorded.
    host.tree.addParameterListener ("model1", &recorder);

    library.addUserSource ("A.smset");
    rebuildDynamicChoiceLists();
    // The recorder is local while the tree belongs to the fixture and outlives it, so it has to be
    // removed before the test ends.
    host.tree.removeParameterListener ("model1", &recorder);

    // Listeners get the plain index, not the normalised value: Sine, A, M, X puts X at 3.
    EXPECT_EQ (recorder.values, std::vector<float> { 3.0f });
}
} // namespace quarn
