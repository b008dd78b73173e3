/*
 * Tests the source page and its record bar inside the plug-in editor: which view each event shows,
 * which slot is bound, which files are accepted and what ends up on disk. Most tests build a
 * SourcePageRig, write audio into its scratch folder with tone() and then click, drop or call the
 * page directly. Encoding finishes only while the message loop is pumped, so a test waits for the
 * reports before it reads parameters or files. The reports add up over the life of a rig unless a
 * test clears them, which matters for each waitForEncodings() count.
 */
#include "SourcePageRig.h"

#include "content/ContentFolders.h"
#include "content/PresetManager.h"
#include "spectral/WavSet.h"
#include "support/HostileAudioFiles.h"
#include "support/SampleSetFixtures.h"
#include "support/ScriptedFileChooser.h"
#include "support/UiSnapshot.h"
#include "ui/toolkit/ColourTheme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace lumivane::test;
using Picker = quarn::V2SourcePicker;

namespace
{
// Half the rig's default of 44100, so a one second tone has 22050 samples and its file does not
// share the processor's rate.
constexpr double rate = 22050.0;

juce::File home() { return quarn::PresetManager::getCommonDataFolder(); }
juce::File userSources() { return quarn::ContentFolders::getUserSourcesFolder(); }

juce::File tone (SourcePageRig& rig, const juce::String& name, double seconds = 1.0)
{
    // 330 Hz is MIDI note 64, about 5 semitones below the 440 Hz of note 69. That is the "E3" a
    // later test expects on the note label.
    return writeMonoWav (rig.scratchFile (name), harmonicTone (330.0, seconds, rate), rate);
}

// What the page shows: picker, record bar, sample editor, settings bar, slot buttons (all four
// alike, or -1 when they differ), and whether the page itself is open.
struct PageState
{
    // Integers rather than booleans, because slots can be -1 and the table of expected states uses
    // 2 for "unchanged".
    int picker, recordBar, editor, settingsBar, slots, open;
    bool operator== (const PageState& o) const
    {
        return picker == o.picker && recordBar == o.recordBar && editor == o.editor && settingsBar == o.settingsBar && slots == o.slots
               && open == o.open;
    }
};

// Lets a failed EXPECT_EQ print the fields by name instead of raw bytes.
std::ostream& operator<< (std::ostream& os, const PageState& s)
{
    return os << "picker " << s.picker << ", record bar " << s.recordBar << ", editor " << s.editor << ", settings bar " << s.settingsBar
              << ", slots " << s.slots << ", open " << s.open;
}

PageState stateOf (quarn::V2SourceManager& page)
{
    // The first button sets the value and the others are held against it. With A visible and D
    // hidden the result becomes -1, and it stays so, since no later button can match -1.
    int slots = page.getSlotButton (0).isVisible() ? 1 : 0;
    for (int k = 1; k < 4; ++k)
        if ((page.getSlotButton (k).isVisible() ? 1 : 0) != slots)
            slots = -1;
    // The values must keep the order in which PageState declares its fields.
    return { page.getSourcePicker().isVisible(), page.getRecordBar().isVisible(), page.getSampleEditor().isVisible(),
             page.getSettingsBar().isVisible(), slots, page.isVisible() };
}

// A user source, encoded from a tone by the page itself, with these settings-bar clicks first.
juce::String encodedSource (SourcePageRig& rig, const juce::String& name, const std::vector<juce::Button*>& clicks = {})
{
    rig.page().showForParameter (juce::URL (tone (rig, name + ".wav")), &rig.slot ("model1"));
    for (auto* b : clicks)
        rig.click (*b);
    // Read after the clicks and used as a base: with two reports already in, the wait below is for
    // a third.
    const size_t reports = rig.events.encoded.size();
    EXPECT_TRUE (rig.waitForEncodings (reports + 1));
    EXPECT_EQ (rig.events.encoded.back().first, "/sources/" + name);
    // Reports name a source without its extension, while the page opens it by file: "Pad" is
    // reported as "/sources/Pad" and returned as "/sources/Pad.smset".
    return "/sources/" + name + ".smset";
}
} // namespace

TEST (SourcePage, EachEventShowsTheViewOfTheStateTable)
{
    SourcePageRig rig;
    auto& page = rig.page();
    const auto set = rig.scratchFile ("Opened.smset");
    ASSERT_TRUE (lumivane::fixtures::write_set (set.getFullPathName().toStdString(), "Opened", { lumivane::fixtures::one_partial() }));
    const auto wav = tone (rig, "Audio.wav");
    const auto stored = encodedSource (rig, "Stored");

    // These three put the page into a known view before a row's event. The last one goes through
    // the picker view, so that its onRecord() starts a recording and the row's own call stops it.
    const auto pickerView = [&] { page.showForParameter ({}, &rig.slot ("model1")); };
    const auto editorView = [&] { page.showForParameter (juce::URL (wav), &rig.slot ("model1")); };
    const auto recording = [&] { pickerView(); page.onRecord(); };
    constexpr int same = 2; // as before the event

    struct Row
    {
        const char* event;
        std::function<void()> before, action;
        PageState expected;
    };
    // The expected numbers follow PageState: picker, record bar, editor, settings bar, slots,
    // open.
    const std::vector<Row> rows {
        { "showForParameter, empty file", editorView, pickerView, { 1, 1, 0, 0, 1, 1 } },
        { "showForParameter, source set", editorView, [&] { page.showForParameter (juce::URL (set), &rig.slot ("model3")); }, { 1, 1, 0, 0, 1, 1 } },
        { "showForParameter, other file", pickerView, editorView, { 0, 0, 1, 1, 0, 1 } },
        { "Close in the editor view", editorView, [&] { rig.click (page.getCloseButton()); }, { 1, 1, 0, 0, 1, 1 } },
        { "Close in the picker view", pickerView, [&] { rig.click (page.getCloseButton()); }, { same, same, 0, same, same, 0 } },
        { "onRecord, starting", pickerView, [&] { page.onRecord(); }, { 0, same, 1, same, 0, 1 } },
        { "onRecord, stopping", recording, [&] { page.onRecord(); }, { same, 0, same, 1, 0, 1 } },
        { "audioFileChosen", pickerView, [&] { page.audioFileChosen(); }, { 0, 0, 1, 1, 0, 1 } },
        { "filesDropped", pickerView, [&] { page.filesDropped ({ wav.getFullPathName() }, 5, 5); }, { 0, 0, 1, 1, 0, 1 } },
        { "editSourceRequested", pickerView, [&] { page.sourceEditRequested (stored); }, { 0, 0, 1, 1, 0, 1 } },
        { "editingCancelled", editorView, [&] { page.editingCancelled(); }, { 1, 1, 0, 0, same, 1 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.event);
        row.before();
        // Taken between the preparation and the event, since "same" refers to the view just before
        // the event.
        const auto before = stateOf (page);
        row.action();
        // A copy in which each "same" is replaced by the earlier value. For "onRecord, stopping"
        // the page was { 0, 1, 1, 0, 0, 1 }, so { same, 0, same, 1, 0, 1 } becomes { 0, 0, 1, 1,
        // 0, 1 }. The open field is not replaced, so a row must always state it.
        auto expected = row.expected;
        for (auto [field, old] : { std::pair (&expected.picker, before.picker), std::pair (&expected.recordBar, before.recordBar),
                                   std::pair (&expected.settingsBar, before.settingsBar), std::pair (&expected.editor, before.editor),
                                   std::pair (&expected.slots, before.slots) })
            if (*field == same)
                *field = old;
        EXPECT_EQ (stateOf (page), expected);
        // A row can leave the recorder running or the name dialog open. Both are ended here, or
        // they would reach into the next row.
        if (rig.processor().getRecorder().isRecording())
            rig.sampleEditor().stopRecording (false);
        if (rig.sampleEditor().getNameDialog().isVisible())
            rig.click (rig.sampleEditor().getNameDialog().getCancelButton());
    }

    // A page as the content component makes it (not yet shown): the picker view with every slot
    // button.
    auto fresh = rig.h.makePanel<quarn::V2SourceManager> (1150, 472);
    EXPECT_EQ (stateOf (*fresh), (PageState { 1, 1, 0, 0, 1, 0 }));
    // With no slot bound yet, the page still wears the first slot's colour.
    EXPECT_EQ (fresh->getSlotParameter(), nullptr);
    EXPECT_EQ (fresh->accentColour, quarn::getThemeColour ("source1"));
}

TEST (SourcePage, SlotButtonsBindTheirParameterAndColourAndLieInLetterOrder)
{
    SourcePageRig rig;
    auto& page = rig.page();
    // Button index and letter differ. Index k belongs to parameter "model" + (k + 1), so index 1
    // is D with "model2" and "source4", and index 2 is B with "model3" and "source2".
    const char* labels[] = { "A", "D", "B", "C" };
    const char* colours[] = { "source1", "source4", "source2", "source3" };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (page.getSlotButton (k).getButtonText(), labels[k]);
    // A, B, C, D from the left, after Close.
    EXPECT_LT (page.getCloseButton().getRight(), page.getSlotButton (0).getX());
    // By index the row reads 0, 2, 3, 1, with gaps of 2 pixels.
    EXPECT_EQ (page.getSlotButton (0).getRight() + 2, page.getSlotButton (2).getX());
    EXPECT_EQ (page.getSlotButton (2).getRight() + 2, page.getSlotButton (3).getX());
    EXPECT_EQ (page.getSlotButton (3).getRight() + 2, page.getSlotButton (1).getX());
    EXPECT_TRUE (page.getSlotButton (0).getToggleState());

    auto& picker = page.getSourcePicker();
    const int rowBefore = picker.getSourceList().getSelectedRow();
    // A is bound at the start, so it comes last; that way each click really changes the slot.
    for (int k : { 1, 2, 3, 0 })
    {
        SCOPED_TRACE (labels[k]);
        rig.click (page.getSlotButton (k));
        const auto id = "model" + juce::String (k + 1);
        ASSERT_NE (page.getSlotParameter(), nullptr);
        EXPECT_EQ (page.getSlotParameter()->getParameterID(), id);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ (page.getSlotButton (j).getToggleState(), j == k);
        const auto accent = quarn::getThemeColour (colours[k]);
        EXPECT_EQ (page.accentColour, accent);
        // The casts give the four different panel types one common pointer type, which the braced
        // list needs to be deduced.
        for (quarn::V2ComponentHelper* c : { (quarn::V2ComponentHelper*) &page.getRecordBar(), (quarn::V2ComponentHelper*) &page.getSettingsBar(),
                                             (quarn::V2ComponentHelper*) &picker, (quarn::V2ComponentHelper*) &page.getSampleEditor() })
            EXPECT_EQ (c->accentColour, accent);
        EXPECT_EQ (picker.getSourceList().getSelectedRow(), rowBefore) << "the picker keeps its rows";
        EXPECT_TRUE (picker.isVisible()) << "the view stays";
    }
}

TEST (SourcePage, OnlyTheFirstDroppedFileCountsAndOnlyWhenItIsAudio)
{
    SourcePageRig rig;
    auto& page = rig.page();
    const auto first = tone (rig, "X.WAV");
    const auto second = tone (rig, "Y.wav");
    const auto text = rig.scratchFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("hello"));

    // The audio file in second place must not rescue a drop whose first file is text.
    const juce::StringArray textFirst { text.getFullPathName(), second.getFullPathName() };
    EXPECT_FALSE (page.isInterestedInFileDrag (textFirst));
    // Called although the page has declined the drag, so filesDropped() has to make the check
    // itself.
    page.filesDropped (textFirst, 5, 5);
    EXPECT_TRUE (page.getSourcePicker().isVisible());
    EXPECT_EQ (page.getSampleEditor().getSample(), nullptr);

    // These files are never created, so the answer has to come from the name alone. The accepted
    // list below mixes upper and lower case for the same reason as "X.WAV" above.
    for (const char* name : { "a.wma", "a.wmv", "a.asf", "a.wm", "a", "a.smset" })
        EXPECT_FALSE (page.isInterestedInFileDrag ({ rig.scratchFile (name).getFullPathName() })) << name;
    for (const char* name : { "a.wav", "a.BWF", "a.aiff", "a.aif", "a.flac", "a.ogg", "a.Mp3" })
        EXPECT_TRUE (page.isInterestedInFileDrag ({ rig.scratchFile (name).getFullPathName() })) << name;

    const juce::StringArray three { first.getFullPathName(), second.getFullPathName(), text.getFullPathName() };
    ASSERT_TRUE (page.isInterestedInFileDrag (three));
    page.fileDragEnter (three, 5, 5);
    page.filesDropped (three, 5, 5);
    EXPECT_TRUE (page.getSampleEditor().isVisible());
    ASSERT_NE (page.getSampleEditor().getSample(), nullptr);
    EXPECT_EQ (page.getSampleEditor().getSample()->filePath, first.getFullPathName());
    ASSERT_TRUE (rig.waitForEncodings (1));
    ASSERT_EQ (rig.events.encoded.size(), 1u);
    // One file in the folder shows that the second dropped tone was not encoded as well.
    EXPECT_EQ (userSourceFiles(), juce::StringArray ("X.smset"));
}

// Damaged files dropped on the page or opened on the command line (which shows the page for slot
// A): each fails to load with the "Error" dialog, or is read with no more samples than it holds.
TEST (SourcePage, DamagedAudioDroppedOrOpenedFailsToLoadOrReadsWhatItHolds)
{
    SourcePageRig rig;
    auto& editor = rig.sampleEditor();
    for (const auto& hostile : hostileAudioFiles())
    {
        SCOPED_TRACE (hostile.what);
        const auto file = rig.scratchFile (hostile.fileName);
        ASSERT_TRUE (file.replaceWithData (hostile.bytes.data(), hostile.bytes.size()));

        const std::function<void()> opens[] = {
            [&] { rig.page().filesDropped ({ file.getFullPathName() }, 5, 5); },
            [&] { rig.page().showForParameter (juce::URL (file), &rig.slot ("model1")); },
        };
        for (const auto& open : opens)
        {
            // Removes the sample of the previous round; otherwise a failed load could pass for a
            // successful one.
            editor.closeSample();
            open();
            EXPECT_TRUE (editor.isVisible());
            if (const auto* sample = editor.getSample())
            {
                // A damaged header may promise more than the file holds, so mostFrames is an upper
                // limit and a shorter sample is fine.
                EXPECT_LE ((size_t) sample->length, hostile.mostFrames);
                // The encoder has to be idle before the next round closes this sample and opens
                // another file.
                ASSERT_TRUE (UiDriver::pumpUntil ([&] { return ! editor.isEncoding(); }, 60000));
                if (editor.getAlertDialog().isVisible()) // a sample too short to encode
                    rig.click (editor.getAlertDialog().getOkButton());
                continue;
            }
            auto& alert = editor.getAlertDialog();
            ASSERT_TRUE (alert.isVisible());
            EXPECT_EQ (alert.getMessageLabel().getText(), "Failed to load");
            // Closed here so that the visibility check in the next round sees a new dialog and not
            // this one.
            rig.click (alert.getOkButton());
        }
    }
}

TEST (SourcePage, AFinishedEncodingGivesTheBoundSlotTheNewSourceAndTellsTheHost)
{
    SourcePageRig rig;
    rig.click (rig.page().getSlotButton (2)); // "B"
    // Created after the slot click, so only changes from here on are counted.
    HostRecorder host (rig.processor());
    const int index = rig.slot ("model3").getParameterIndex();
    rig.page().filesDropped ({ tone (rig, "Bell.wav").getFullPathName() }, 5, 5);
    ASSERT_TRUE (rig.waitForEncodings (1));
    EXPECT_EQ (rig.slot ("model3").getCurrentValueAsText(), "/sources/Bell");
    EXPECT_GE (host.changes (index), 1);
    EXPECT_NE (rig.slot ("model1").getCurrentValueAsText(), "/sources/Bell");
    EXPECT_EQ (rig.bar().getNoteLabel().getText(), "E3");
    EXPECT_TRUE (rig.page().getSampleEditor().isVisible()) << "the view stays";
}

TEST (SourcePage, AReopenedSourceShowsItsStoredSettingsAndIsEncodedOnceUnderItsName)
{
    SourcePageRig rig;
    const auto path = encodedSource (rig, "Pad", { &rig.bar().loopFwdButton, &rig.bar().normalizeButton });
    auto storedSet = VedudIzura::load_wav_set (path.toStdString());
    ASSERT_NE (storedSet, nullptr);
    const auto& stored = *storedSet->waves[0].audio;
    // Loop type 1 is Loop Fwd, while the bar starts on Loop Rev. Together with a level other than
    // zero, this makes sure that the checks below cannot pass on default settings.
    ASSERT_EQ (stored.loop_type, 1);
    ASSERT_NE (stored.original_samples_norm_db, 0.0f);
    // A copy to compare against after the page has encoded the source again under the same name.
    const auto storedSamples = stored.original_samples;
    rig.page().showForParameter ({}, &rig.slot ("model1"));
    // Starts the count afresh, so that the single encoding expected below is the one caused by
    // reopening.
    rig.events.encoded.clear();

    rig.page().sourceEditRequested (path);
    auto& editor = rig.sampleEditor();
    ASSERT_NE (editor.getSample(), nullptr);
    EXPECT_TRUE (rig.bar().loopFwdButton.getToggleState());
    EXPECT_FALSE (rig.bar().oneShotButton.getToggleState());
    EXPECT_TRUE (rig.bar().normalizeButton.getToggleState());
    EXPECT_TRUE (editor.getNormalize());
    EXPECT_EQ (editor.getVolume(), stored.original_samples_norm_db);
    EXPECT_EQ (editor.getStartMarker(), stored.original_start);
    EXPECT_EQ (editor.getEndMarker(), stored.original_end);
    EXPECT_EQ (editor.getLoopStartMarker(), stored.original_loop_start);
    EXPECT_EQ (editor.getLoopEndMarker(), stored.original_loop_end);
    EXPECT_EQ (editor.getSample()->loopType, 1);
    EXPECT_EQ (rig.bar().getFileNameLabel().getText(), "Pad");
    // Has to be an ASSERT: the comparison after it reads as many samples from the editor's buffer
    // as were stored.
    ASSERT_EQ (editor.getSample()->length, (int) storedSamples.size());
    EXPECT_TRUE (std::equal (storedSamples.begin(), storedSamples.end(), editor.getSample()->buffer.getReadPointer (0))) << "not requantised";

    ASSERT_TRUE (rig.waitForEncodings (1));
    // Gives a second, unwanted encoding time to report itself before the count is checked.
    UiDriver::pump (200);
    ASSERT_EQ (rig.events.encoded.size(), 1u) << "one encoding";
    EXPECT_EQ (rig.events.encoded[0].first, "/sources/Pad");
    EXPECT_EQ (userSourceFiles(), juce::StringArray ("Pad.smset")) << "no hidden source";
    EXPECT_TRUE (home().findChildFiles (juce::File::findFiles, false, "*.wav").isEmpty()) << "no temporary file";
    // Loaded from disk again, because the set read earlier would not show what the new encoding
    // wrote.
    const auto again = VedudIzura::load_wav_set (path.toStdString());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->waves[0].audio->loop_type, 1);
}

TEST (SourcePage, SetsThatCannotBeReopenedLoadNothingAndWriteNothingOutside)
{
    SourcePageRig rig;
    const auto path = encodedSource (rig, "Base");
    rig.events.encoded.clear();

    // A set whose name leads out of the folders: its source stays inside the user sources.
    auto set = VedudIzura::load_wav_set (path.toStdString());
    ASSERT_NE (set, nullptr);
    // The name inside the set now differs from its file name "Escape". The new source is named
    // from the inside one, cut down to its last part: "../../x" gives "/sources/x".
    set->name = "../../x";
    ASSERT_TRUE (set->save (userSources().getChildFile ("Escape.smset").getFullPathName().toStdString(), false).ok());
    rig.page().sourceEditRequested ("/sources/Escape.smset");
    ASSERT_NE (rig.sampleEditor().getSample(), nullptr);
    ASSERT_TRUE (rig.waitForEncodings (1));
    EXPECT_EQ (rig.events.encoded[0].first, "/sources/x");
    EXPECT_TRUE (userSources().getChildFile ("x.smset").existsAsFile());
    // Nothing where the name's ".." would lead from either folder.
    for (const auto& folder : { home().getParentDirectory(), home().getParentDirectory().getParentDirectory(),
                                userSources().getParentDirectory(), userSources().getParentDirectory().getParentDirectory() })
        for (const char* name : { "x", "x.smset", "x.wav", ".x.wav" })
            EXPECT_FALSE (folder.getChildFile (name).exists()) << folder.getChildFile (name).getFullPathName();
    // Reopening goes through a temporary wave file, and none may be left in the data folder.
    EXPECT_TRUE (home().findChildFiles (juce::File::findFiles, false, "*.wav").isEmpty());

    // Two waves, none, or no set at all: nothing loads, and the editor view says so.
    ASSERT_TRUE (lumivane::fixtures::write_set (userSources().getChildFile ("Two.smset").getFullPathName().toStdString(), "Two",
                                                { lumivane::fixtures::one_partial (220.0f), lumivane::fixtures::one_partial (440.0f) }));
    // Holds a single wave and is refused too, so the number of waves alone does not decide whether
    // a set can be reopened.
    ASSERT_TRUE (lumivane::fixtures::write_set (userSources().getChildFile ("Model.smset").getFullPathName().toStdString(), "Model",
                                                { lumivane::fixtures::one_partial (220.0f) }));
    for (const char* bad : { "/sources/Two.smset", "/sources/Model.smset", "/sources/Missing.smset", "/sources/../../x.smset" })
    {
        SCOPED_TRACE (bad);
        // Goes back to the picker first; otherwise the editor would still be visible from the last
        // round and the check below would prove nothing.
        rig.page().showForParameter ({}, &rig.slot ("model1"));
        rig.page().sourceEditRequested (bad);
        EXPECT_TRUE (rig.sampleEditor().isVisible());
        EXPECT_EQ (rig.sampleEditor().getSample(), nullptr);
        auto& alert = rig.sampleEditor().getAlertDialog();
        ASSERT_TRUE (alert.isVisible());
        EXPECT_EQ (alert.getMessageLabel().getText(), "Failed to load");
        rig.click (alert.getOkButton());
    }

    // No temporary file can be made: nothing loads either.
    const auto blocker = rig.scratchFile ("not a folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // Copied into a String at once, because setenv() may invalidate the pointer that getenv()
    // returned.
    const juce::String realHome = getenv ("HOME");
    // The new home lies beneath a regular file, so no folder can be created there.
    setenv ("HOME", blocker.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    rig.page().showForParameter ({}, &rig.slot ("model1"));
    rig.page().sourceEditRequested (path);
    // Restored before the checks, so that a failure among them cannot leave the wrong home to
    // later tests.
    setenv ("HOME", realHome.toRawUTF8(), 1);
    EXPECT_EQ (rig.sampleEditor().getSample(), nullptr);
    EXPECT_EQ (rig.sampleEditor().getAlertDialog().getMessageLabel().getText(), "Failed to load");

    UiDriver::pump (100);
    // Still the one report from the set renamed to "../../x"; none of the refused sets added
    // another.
    EXPECT_EQ (rig.events.encoded.size(), 1u);
    EXPECT_TRUE (home().findChildFiles (juce::File::findFiles, false, "*.wav").isEmpty());
}

namespace
{
struct BarListener : quarn::V2AnalysisRecorder::Listener
{
    int opens = 0, records = 0;
    void onOpen() override { ++opens; }
    void onRecord() override { ++records; }
};
} // namespace

// The record bar alone: "Open" centred at the top, told once per click, never left toggled.
TEST (RecordBar, OpenIsCentredAndToldOncePerClick)
{
    EditorHarness h;
    juce::Component parent;
    parent.setSize (168, 236);
    auto bar = h.makePanel<quarn::V2AnalysisRecorder> (168, 236);
    bar->referenceHeight = 236;
    parent.addAndMakeVisible (*bar);
    bar->resized();
    // 0.086 * 236 is 20.296, cut to 20, and 0.04 * 236 is 9.44, cut to 9. "Open" therefore lies at
    // x = 84 - 40 = 44, y = 9 and measures 80 by 20.
    const int u = (int) (0.086 * 236);
    EXPECT_EQ (bar->getOpenButton().getBounds(), juce::Rectangle<int> (168 / 2 - 2 * u, (int) (0.04 * 236), 4 * u, u));

    UiDriver ui (parent);
    ui.click (ui.centreOf (bar->getOpenButton())); // no listener: nothing happens
    BarListener listener;
    bar->addListener (&listener);
    // Registered twice, yet the counts below must rise by one per click.
    bar->addListener (&listener);
    ui.click (ui.centreOf (bar->getOpenButton()));
    EXPECT_EQ (listener.opens, 1);
    EXPECT_EQ (listener.records, 0);
    EXPECT_FALSE (bar->getOpenButton().getToggleState());

    // The record control: a square of 4u centred in the bar, told once per click, and on only
    // while the recorder records (here nobody starts it).
    auto& record = bar->getRecordButton();
    // With u = 20 this is x = 44 and y = 108 - 40 = 68, with sides of 80.
    EXPECT_EQ (record.getBounds(), juce::Rectangle<int> (168 / 2 - 2 * u, (236 - u) / 2 - 2 * u, 4 * u, 4 * u));
    EXPECT_TRUE (record.isVisible()) << "the plug-in's first input bus is its sidechain";
    ui.click (ui.centreOf (record));
    EXPECT_EQ (listener.records, 1);
    EXPECT_EQ (listener.opens, 1);
    EXPECT_FALSE (record.getToggleState());
    // The listener is declared after the bar and so destroyed before it; the bar must not keep a
    // pointer to it.
    bar->removeListener (&listener);
    ui.click (ui.centreOf (record)); // no listener: nothing happens
    EXPECT_FALSE (record.getToggleState());
    EXPECT_EQ (listener.records, 1);
}

TEST (SourcePage, OpenNeverStaysToggledAndGivesUpARecording)
{
    SourcePageRig rig { 48000.0, 480 };
    // Has to exist before the click on "Open", so that the page's file chooser is answered by the
    // script.
    ScriptedFileChooser chooser;
    auto& bar = rig.page().getRecordBar();
    EXPECT_EQ (bar.getOpenButton().getButtonText(), "Open");

    rig.click (bar.getOpenButton());
    EXPECT_FALSE (bar.getOpenButton().getToggleState());
    ASSERT_TRUE (chooser.isOpen());
    const auto wav = tone (rig, "Chosen.wav");
    ASSERT_TRUE (chooser.choose (wav));
    // The page takes up the chosen file through the message loop, so the loop has to run before
    // the result is visible.
    UiDriver::pump (50);
    EXPECT_TRUE (rig.sampleEditor().isVisible());
    ASSERT_NE (rig.sampleEditor().getSample(), nullptr);
    EXPECT_EQ (rig.sampleEditor().getSample()->filePath, wav.getFullPathName());

    // While it records the bar stays: "Open" stops the recording without a name.
    rig.page().showForParameter ({}, &rig.slot ("model1"));
    rig.click (bar.getRecordButton());
    // Remembered while the recording runs, so that its removal can be checked once "Open" has
    // given it up.
    const auto recording = rig.sampleEditor().getRecordingFile();
    ASSERT_TRUE (rig.processor().getRecorder().isRecording());
    ASSERT_TRUE (bar.getRecordButton().getToggleState());
    rig.click (bar.getOpenButton());
    EXPECT_FALSE (bar.getOpenButton().getToggleState());
    EXPECT_FALSE (bar.getRecordButton().getToggleState()) << "switched off without a click of its own";
    EXPECT_FALSE (rig.processor().getRecorder().isRecording());
    EXPECT_FALSE (rig.sampleEditor().getNameDialog().isVisible());
    EXPECT_FALSE (recording.exists());
    // Giving up the recording does not use up the click: the chooser opens as well.
    EXPECT_TRUE (chooser.isOpen());
    chooser.cancel();
}

TEST (SourcePage, SnapshotsOfBothViews)
{
    SourcePageRig rig;
    auto& page = rig.page();
    page.resized();
    const auto picker = writeSnapshot (page, "source-page-picker-view");
    EXPECT_FALSE (isUniform (picker));

    // "model2" belongs to the button lettered D, hence the "source4" colour looked for below.
    page.showForParameter (juce::URL (tone (rig, "Snapshot C3.wav", 2.0)), &rig.slot ("model2"));
    // The picture is meant to show the finished state, so the encoding has to be over first.
    ASSERT_TRUE (rig.waitForEncodings (1));
    const auto editor = writeSnapshot (page, "source-page-editor-view");
    EXPECT_FALSE (isUniform (editor));
    EXPECT_GT (countPixels (editor, quarn::getThemeColour ("source4"), 30), 0) << "the slot's accent";
}
