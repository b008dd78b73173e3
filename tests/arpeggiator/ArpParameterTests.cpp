/*
 * Checks how the arpeggiator's host parameters are registered, shown as text and turned into
 * engine state. A value normally goes through the processor's parameter tree, which passes it on
 * to the arpeggiators listening there; the tests then read it back with getSettings and getStep.
 * One test calls parameterChanged directly instead, so that values outside the parameter ranges
 * also reach the engine. Expectations are in plain values, while JUCE parameters take and return
 * normalised ones from 0 to 1, hence the many conversions. The last test goes one step further and
 * compares the MIDI output itself.
 */
#include "ArpTestRig.h"

#include "core/PresetDocument.h"

#include <functional>

using namespace lumivane::test;
using quarn::Arpeggiator;
using quarn::ArpStep;

namespace
{
juce::RangedAudioParameter& parameter (TavorineAudioProcessor& p, const juce::String& id)
{
    auto* found = p.getValueTreeState().getParameter (id);
    EXPECT_NE (found, nullptr) << id;
    return *found;
}
} // namespace

// Reads the ids in the order the processor hands them to the host, then compares the ten
// pattern-wide parameters and one step of every lane with their ranges, defaults and texts.
TEST (ArpParameters, RegisteredInHostOrderWithTheirRangesAndTexts)
{
    TavorineAudioProcessor p;
    juce::StringArray arpIds;
    for (auto* each : p.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (each)->paramID;
        if (id.startsWith ("ARP"))
            arpIds.add (id);
    }
    ASSERT_EQ (arpIds.size(), Arpeggiator::numParameters);
    EXPECT_EQ (arpIds[0], "ARP enabled");
    // Ten pattern-wide parameters come first, then seven for each step: step 0 fills 10 to 16, and
    // step 15 ends at 10 + 16 * 7 - 1 = 121. A lane added or moved would shift later positions.
    EXPECT_EQ (arpIds[9], "ARP chance");
    EXPECT_EQ (arpIds[10], "ARP State 0");
    EXPECT_EQ (arpIds[16], "ARP Expr 0");
    EXPECT_EQ (arpIds[121], "ARP Expr 15");

    struct Case
    {
        const char* id;
        const char* name;
        // Plain values, not normalised ones.
        float start, end, defaultValue;
        const char* defaultText;
        const char* label;
        bool automatable, meta;
    };
    // In this table the pattern-wide parameters can be automated and the step lanes cannot; of the
    // lanes, State alone is not a meta parameter.
    const Case cases[] = {
        { "ARP enabled", "ARP Enable", 0, 1, 0, "Off", "", true, false },
        { "ARP direction", "ARP Direction", 0, 5, 0, "Up", "", true, false },
        { "ARP octave", "ARP Octave", 0, 3, 0, "1 OCT", "", true, false },
        { "ARP division", "ARP Division", 0, 14, 9, "1/2", "", true, false },
        { "ARP latch", "ARP Latch", 0, 1, 0, "Lat Off", "", true, false },
        { "ARP swing", "ARP Swing", 0, 1, 0, "0.00", "%", true, false },
        { "ARP length", "ARP Length", 1, 17, 16, "16", "", true, false },
        { "ARP track", "ARP Track", 0, 65535, 1, "1", "", true, false },
        { "ARP ratchet", "ARP Ratchet", 0, 7, 0, "0", "", true, false },
        { "ARP chance", "ARP Chance", 0, 1, 0, "0.00", "%", true, false },
        { "ARP State 3", "ARP State 3", 0, 1, 1, "On", "", false, false },
        { "ARP Velocity 3", "ARP Velocity 3", 0, 1, 0.5f, "0.50", "%", false, true },
        { "ARP Pitch 3", "ARP Pitch 3", -48, 48, 0, "0.00", "%", false, true },
        { "ARP CC1 3", "ARP CC1 3", 0, 1, 0, "0.00", "%", false, true },
        { "ARP CC2 3", "ARP CC2 3", 0, 1, 0, "0.00", "%", false, true },
        // 0.5 is off the choice grid: the default is the grid value the tree holds and shows.
        { "ARP Duration 3", "ARP Duration 3", 0, 14, 1, "1/24", "", false, true },
        { "ARP Expr 15", "ARP Expr 15", 0, 1, 0.5f, "0.50", "%", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& param = parameter (p, c.id);
        EXPECT_EQ (param.getName (64), c.name);
        EXPECT_EQ (param.getLabel(), c.label);
        EXPECT_EQ (param.getNormalisableRange().start, c.start);
        EXPECT_EQ (param.getNormalisableRange().end, c.end);
        // getDefaultValue is normalised, so it is scaled back first: for "ARP length" it is (16 -
        // 1) / 16 = 0.9375, and 1 + 0.9375 * 16 gives 16 again.
        EXPECT_FLOAT_EQ (c.start + param.getDefaultValue() * (c.end - c.start), c.defaultValue); // linear ranges
        // Nothing has been set on this processor yet, so the current text is that of the default.
        EXPECT_EQ (param.getCurrentValueAsText(), c.defaultText);
        EXPECT_EQ (param.isAutomatable(), c.automatable);
        EXPECT_EQ (param.isMetaParameter(), c.meta);
        // Holds for the switches and choices too: the host sees them as continuous parameters.
        EXPECT_FALSE (param.isDiscrete());
        EXPECT_FALSE (param.isBoolean());
    }
}

TEST (ArpParameters, TextsConvertBothWays)
{
    TavorineAudioProcessor p;
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // The ratchet texts skip 1: entry 0 reads "0", entry 1 reads "2" and entry 7 reads "8". The
    // values 0.4 and 6.6 lie between entries and must show the nearest one.
    for (const auto& c : { Case { "ARP ratchet", 0.4f, "0" }, Case { "ARP ratchet", 6.6f, "8" }, Case { "ARP ratchet", 1, "2" },
                           Case { "ARP direction", 5, "Chord" }, Case { "ARP Duration 0", 2, "1/16" },
                           Case { "ARP latch", 1, "Lat On" }, Case { "ARP Pitch 2", -1, "-1.00" },
                           Case { "ARP swing", 0.25f, "0.25" }, Case { "ARP length", 4, "4" }, Case { "ARP track", 300, "300" } })
    {
        SCOPED_TRACE (c.id);
        auto& param = parameter (p, c.id);
        const auto normalised = param.convertTo0to1 (c.value);
        EXPECT_EQ (param.getText (normalised, 64), c.text);
        // Both sides go through convertFrom0to1, which snaps to the range's grid, so 6.6 is
        // compared as entry 7 on either side and not as the raw number.
        EXPECT_FLOAT_EQ (param.convertFrom0to1 (param.getValueForText (param.getText (normalised, 64))),
                         param.convertFrom0to1 (normalised));
    }

    // A text that names no entry selects the first one.
    auto& division = parameter (p, "ARP division");
    EXPECT_EQ (division.getValueForText ("1/5"), 0.0f);
}

TEST (ArpParameters, ChangesSetTheEngineSettingsAndLanes)
{
    TavorineAudioProcessor p;
    auto& arp = p.getSynth().getArpeggiator();

    {
        // Right after registration, before the tree reports anything: the parameters' defaults,
        // lanes included.
        Arpeggiator fresh (p.getSynth());
        // The processor has already put these ids in the tree, so this attaches to the existing
        // parameters and takes over what they hold.
        fresh.init_parameters (p.getValueTreeState());
        const auto start = fresh.getSettings();
        EXPECT_FALSE (start.enabled);
        EXPECT_EQ (start.directionMode, Arpeggiator::directionUp);
        EXPECT_EQ (start.octaveCount, 1);
        EXPECT_EQ (start.divisionIndex, 9);
        EXPECT_EQ (start.lengthSteps, 16);
        // A step is 96 ticks long: 16 * 96 = 1536.
        EXPECT_EQ (start.lengthTicks, 1536);
        EXPECT_EQ (start.track, 1);
        EXPECT_EQ (start.ratchetCount, 0);
        // The two 63s are velocity and expression at their default 0.5, as 0.5 * 127 = 63.5 loses
        // its fraction; the fourth member is duration entry 1, "1/24".
        for (int step = 0; step < Arpeggiator::numSteps; ++step)
            EXPECT_EQ (fresh.getStep (step), (ArpStep { 1, 63, 0, 1, 63, 0, 0 })) << step;
    }

    struct Case
    {
        const char* id;
        float value;
        std::function<int (const Arpeggiator&)> read;
        int expected;
    };
    // Builds a reader from a member pointer. The cast to int lets flags, modes and counts share
    // one expected column.
    const auto setting = [] (auto field) { return [field] (const Arpeggiator& a) { return (int) (a.getSettings().*field); }; };
    const auto lane = [] (int step, auto field) { return [step, field] (const Arpeggiator& a) { return (int) (a.getStep (step).*field); }; };
    using S = Arpeggiator::Settings;
    // The cases run in order on the same arpeggiator, so a setting keeps its value until a later
    // case changes it. Pitch is rounded to the nearest whole number, with 2.5 going up to 3,
    // whereas velocity and controller levels are cut: 0.25 * 127 = 31.75 gives 31. On/off values
    // switch at 0.5.
    const Case cases[] = {
        { "ARP ratchet", 0, setting (&S::ratchetCount), 0 },
        { "ARP ratchet", 1, setting (&S::ratchetCount), 2 },
        { "ARP ratchet", 7, setting (&S::ratchetCount), 8 },
        { "ARP direction", 5, setting (&S::directionMode), Arpeggiator::directionChord },
        { "ARP octave", 3, setting (&S::octaveCount), 4 },
        { "ARP division", 20, setting (&S::divisionIndex), 14 },
        { "ARP length", 17, setting (&S::lengthSteps), 16 }, // the table holds 16 steps
        { "ARP length", 0, setting (&S::lengthSteps), 1 },
        { "ARP length", 5, setting (&S::lengthTicks), 480 },
        { "ARP enabled", 0.5f, setting (&S::enabled), 1 },
        { "ARP latch", 1, setting (&S::latched), 1 },
        { "ARP Pitch 3", -1.0f, lane (3, &ArpStep::pitch), -1 },
        { "ARP Pitch 3", 47.6f, lane (3, &ArpStep::pitch), 48 },
        { "ARP Pitch 3", -48.4f, lane (3, &ArpStep::pitch), -48 },
        { "ARP Pitch 3", 2.5f, lane (3, &ArpStep::pitch), 3 },
        { "ARP Velocity 0", 0.5f, lane (0, &ArpStep::velocity), 63 },
        { "ARP Velocity 0", 1.0f, lane (0, &ArpStep::velocity), 127 },
        { "ARP Velocity 0", 3.0f, lane (0, &ArpStep::velocity), 127 },
        { "ARP CC1 4", 0.25f, lane (4, &ArpStep::cc1), 31 },
        { "ARP CC2 4", 1.0f, lane (4, &ArpStep::cc2), 127 },
        { "ARP Expr 4", -1.0f, lane (4, &ArpStep::expression), 0 },
        { "ARP Duration 5", 20.0f, lane (5, &ArpStep::duration), 14 },
        { "ARP State 2", 0.49f, lane (2, &ArpStep::state), 0 },
        { "ARP State 2", 0.5f, lane (2, &ArpStep::state), 1 },
    };
    for (const auto& c : cases)
    {
        // A direct call bypasses the tree, whose ranges would have limited the value. The engine
        // has to clamp on its own: division 20 becomes 14, length 0 becomes 1 and velocity 3.0
        // becomes 127.
        arp.parameterChanged (c.id, c.value);
        EXPECT_EQ (c.read (arp), c.expected) << c.id << " = " << c.value;
    }

    // Ids that are not the arpeggiator's change nothing.
    const auto before = arp.getSettings().lengthSteps;
    // Steps are numbered 0 to 15, so 16 is the first number with no lane behind it.
    arp.parameterChanged ("ARP Pitch 16", 5);
    arp.parameterChanged ("MASTER level", 5);
    EXPECT_EQ (arp.getSettings().lengthSteps, before);
}

// Two arpeggiators can listen to one tree. The inner block limits the life of the second, so that
// its destruction is tested as well.
TEST (ArpParameters, ASecondRegistrationCreatesNothingAndStillListens)
{
    TavorineAudioProcessor p;
    auto& tree = p.getValueTreeState();
    const auto count = p.getParameters().size();
    // Plain 5 becomes (5 - 1) / 16 = 0.25 in the range 1 to 17, the form setValueNotifyingHost
    // expects. This value and the pitch below differ from the defaults 16 and 0, which an
    // arpeggiator could show without having read the tree.
    parameter (p, "ARP length").setValueNotifyingHost (parameter (p, "ARP length").convertTo0to1 (5));
    parameter (p, "ARP Pitch 7").setValueNotifyingHost (parameter (p, "ARP Pitch 7").convertTo0to1 (-3));
    {
        // It starts from the values the tree holds now, not from the defaults.
        quarn::Arpeggiator second (p.getSynth());
        second.init_parameters (tree);
        EXPECT_EQ (p.getParameters().size(), count);
        EXPECT_EQ (second.getSettings().lengthSteps, 5);
        EXPECT_EQ (second.getStep (7).pitch, -3);

        parameter (p, "ARP length").setValueNotifyingHost (parameter (p, "ARP length").convertTo0to1 (9));
        // Read right after the change, with no block processed in between: the tree calls its
        // listeners before setValueNotifyingHost returns.
        EXPECT_EQ (second.getSettings().lengthSteps, 9);
        EXPECT_EQ (p.getSynth().getArpeggiator().getSettings().lengthSteps, 9);
    }
    // The second one has stopped listening: changes reach only the first.
    parameter (p, "ARP length").setValueNotifyingHost (parameter (p, "ARP length").convertTo0to1 (3));
    // A listener left in the tree would be called by this change after its destruction.
    EXPECT_EQ (p.getSynth().getArpeggiator().getSettings().lengthSteps, 3);
}

// The preset's division, length and step durations differ from the parameters' defaults (4 for 9,
// 4 for 16, 2 for 1), so these checks fail if the preset does not reach the engine.
TEST (ArpParameters, InitPresetSetsTheArpeggiatorAsWritten)
{
    TavorineAudioProcessor p;
    auto init = PresetDocument::parse (PresetDocument::initDocumentText());
    ASSERT_NE (init, nullptr);
    p.loadStateFromXml (*init);

    auto& arp = p.getSynth().getArpeggiator();
    const auto s = arp.getSettings();
    EXPECT_FALSE (s.enabled);
    EXPECT_EQ (s.directionMode, Arpeggiator::directionUp);
    EXPECT_EQ (s.divisionIndex, 4); // "1/8"
    EXPECT_EQ (s.lengthSteps, 4);
    EXPECT_EQ (s.track, 1);
    // Every one of the 16 steps is set, also those beyond the length of 4. Duration entry 2 is
    // "1/16".
    for (int step = 0; step < Arpeggiator::numSteps; ++step)
        EXPECT_EQ (arp.getStep (step), (ArpStep { 1, 63, 0, 2, 63, 0, 0 })) << step;
}

TEST (ArpParameters, SwingAndTrackChangeNoNote)
{
    std::vector<ArpEvent> reference;
    // The first pair holds the defaults and gives the reference; the second is compared with it.
    for (const auto& [swing, track] : { std::pair { 0.0f, 1.0f }, std::pair { 0.7f, 4000.0f } })
    {
        // A new rig for each pass starts at position 0 with no notes held, so the positions of
        // both runs match directly.
        ArpRig rig;
        rig.set ("ARP division", 2);
        rig.set ("ARP swing", swing);
        rig.set ("ARP track", track);
        // One second at 48 kHz. Event equality covers position and bytes, so note-offs and step
        // markers count as well as note-ons.
        const auto events = rig.run (48000, 512, { press (0, 60), press (0, 63) });
        if (reference.empty())
            reference = events;
        else
            EXPECT_TRUE (events == reference);
    }
}
