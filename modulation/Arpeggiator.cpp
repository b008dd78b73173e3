/*
 * Plays held notes as a timed pattern of MIDI notes. Parameter changes go into shared atomics and
 * raise request flags; applyPendingChanges() copies them into plain members that the rest of a
 * block reads. buildTimelineNow() lays the step starts out as marks per tick, and processBlock()
 * takes notes out of the buffer, turns its sample counter into ticks and lets playTick() act on
 * the mark it finds. Note-offs wait in pendingNoteOffs by absolute sample position, so they can
 * fall in a later block. setSampleRate() has to come first, since a block without a positive rate
 * is left alone.
 */
#include "modulation/Arpeggiator.h"

#include "core/ApproxEqual.h"
#include "core/ParameterChoices.h"
#include "core/ParameterRegistration.h"
#include "modulation/ModulationMatrix.h"

#include <algorithm>
#include <cmath>

namespace quarn
{
namespace
{
    using ParameterChoices::arpDirectionChoices;
    using ParameterChoices::arpDivisionChoices;
    using ParameterChoices::arpOctaveChoices;
    using ParameterChoices::arpRatchetChoices;
    using ParameterChoices::latchChoices;
    using ParameterChoices::offOnChoices;

    const char* const globalSuffixes[Arpeggiator::numGlobalParameters] = {
        " enabled", " direction", " octave", " division", " latch", " swing", " length", " track", " ratchet", " chance"
    };
    // These values index both globalSuffixes and the start of parameterIds, so the three orders
    // must stay the same.
    enum Global
    {
        enabledId, directionId, octaveId, divisionId, latchId, swingId, lengthId, trackId, ratchetId, chanceId
    };

    // Lane words in registration order, with the setStepLane lane each one feeds (-1: the State lane).
    struct LaneWord
    {
        const char* word;
        int lane;
    };
    // The row number is the lane's place within a step's block of ids. It differs from the byte
    // order in the step table, which is why each row names its setStepLane lane.
    const LaneWord laneWords[Arpeggiator::numLanes] = {
        { "State", -1 },
        { "Velocity", Arpeggiator::velocityLane },
        { "Pitch", Arpeggiator::pitchLane },
        { "CC1", Arpeggiator::cc1Lane },
        { "CC2", Arpeggiator::cc2Lane },
        { "Duration", Arpeggiator::durationLane },
        { "Expr", Arpeggiator::expressionLane },
    };

    // Byte positions of the lanes in the shared step table (the ArpStep order).
    enum StepByte
    {
        stateByte, velocityByte, pitchByte, durationByte, expressionByte, cc1Byte, cc2Byte
    };

    constexpr float laneInterval = 0.0078125f;
    constexpr int lastDivision = (int) Arpeggiator::arpDivisionTicks.size() - 1;

    // Integer part of a finite value limited to lower..upper; non-finite values count as lower.
    int truncatedWithin (double value, int lower, int upper)
    {
        // Converting a non-finite or oversized double to int is undefined, so both are dealt with
        // before the cast.
        if (! std::isfinite (value))
            return lower;
        return (int) std::clamp (value, (double) lower, (double) upper);
    }

    // The fraction is cut off, not rounded: 0.5 gives 63.5 and so 63, the default expression of a
    // step.
    int byteOfUnit (float value) { return truncatedWithin ((double) value * 127.0, 0, 127); }

    // x / 127 + modulation, back to 0..127.
    int modulated (int value, double modulation)
    {
        if (! std::isfinite (modulation))
            modulation = 0.0;
        // For example, 64 with a modulation of 0.25 is 64 + 31.75 = 95.75, stored as 95.
        return truncatedWithin (((double) value / 127.0 + modulation) * 127.0, 0, 127);
    }

    // One generator state for every arpeggiator in the process, hence the atomic. It must never be
    // 0, from which the shift register could not leave.
    std::atomic<std::uint16_t> randomState { 0x0021 };

    ParameterSpec choiceSpec (const juce::String& id, const juce::String& name, const ChoiceList& list, float defaultValue,
                              bool automatable, bool meta)
    {
        ParameterSpec spec;
        spec.id = id;
        spec.name = name;
        spec.range = choiceRange (list);
        spec.defaultValue = defaultValue;
        spec.text = TextConversions::choice (list);
        spec.isAutomatable = automatable;
        spec.isMetaParameter = meta;
        return spec;
    }

    ParameterSpec numberSpec (const juce::String& id, const juce::String& name, const juce::String& label, float start,
                              float end, float interval, float defaultValue, ValueTextConversion text, bool automatable,
                              bool meta)
    {
        ParameterSpec spec;
        spec.id = id;
        spec.name = name;
        spec.label = label;
        spec.range = juce::NormalisableRange<float> (start, end, interval, 1.0f);
        spec.defaultValue = defaultValue;
        spec.text = std::move (text);
        spec.isAutomatable = automatable;
        spec.isMetaParameter = meta;
        return spec;
    }

    std::vector<ParameterSpec> arpeggiatorSpecs (const juce::StringArray& ids)
    {
        using namespace TextConversions;
        std::vector<ParameterSpec> specs;
        specs.push_back (choiceSpec (ids[enabledId], "ARP Enable", offOnChoices, 0, true, false));
        specs.push_back (choiceSpec (ids[directionId], "ARP Direction", arpDirectionChoices, 0, true, false));
        specs.push_back (choiceSpec (ids[octaveId], "ARP Octave", arpOctaveChoices, 0, true, false));
        specs.push_back (choiceSpec (ids[divisionId], "ARP Division", arpDivisionChoices, 9, true, false));
        specs.push_back (choiceSpec (ids[latchId], "ARP Latch", latchChoices, 0, true, false));
        specs.push_back (numberSpec (ids[swingId], "ARP Swing", "%", 0, 1, laneInterval, 0, twoDecimal(), true, false));
        specs.push_back (numberSpec (ids[lengthId], "ARP Length", "", 1, 17, 1, 16, plainNumber(), true, false));
        specs.push_back (numberSpec (ids[trackId], "ARP Track", "", 0, 65535, 1, 1, plainNumber(), true, false));
        specs.push_back (choiceSpec (ids[ratchetId], "ARP Ratchet", arpRatchetChoices, 0, true, false));
        specs.push_back (numberSpec (ids[chanceId], "ARP Chance", "%", 0, 1, laneInterval, 0, twoDecimal(), true, false));

        for (int step = 0; step < Arpeggiator::numSteps; ++step)
        {
            // Ids are looked up by position, so the lane numbers 0 to 6 below must follow the rows
            // of laneWords.
            const auto id = [&] (int lane) { return ids[Arpeggiator::numGlobalParameters + step * Arpeggiator::numLanes + lane]; };
            specs.push_back (choiceSpec (id (0), id (0), offOnChoices, 1, false, false));
            specs.push_back (numberSpec (id (1), id (1), "%", 0, 1, laneInterval, 0.5f, twoDecimal(), false, true));
            specs.push_back (numberSpec (id (2), id (2), "%", -48, 48, laneInterval, 0, twoDecimal(), false, true));
            specs.push_back (numberSpec (id (3), id (3), "%", 0, 1, laneInterval, 0, twoDecimal(), false, true));
            specs.push_back (numberSpec (id (4), id (4), "%", 0, 1, laneInterval, 0, twoDecimal(), false, true));
            specs.push_back (choiceSpec (id (5), id (5), arpDivisionChoices, 0.5f, false, true));
            specs.push_back (numberSpec (id (6), id (6), "%", 0, 1, laneInterval, 0.5f, twoDecimal(), false, true));
        }

        // The tree reports a value on its grid, so a default between two grid values would change
        // the sound the first time the tree reports it: each default is the grid value the tree
        // holds (the duration lanes' 0.5 is index 1, "1/24").
        for (auto& spec : specs)
            spec.defaultValue = spec.range.snapToLegalValue (spec.defaultValue);
        return specs;
    }
} // namespace

//==============================================================================
Arpeggiator::Arpeggiator (Owner& o) : owner (o)
{
    // The order built here is what handleParameterChange() decodes: the global ids first, then all
    // lanes of step 0, then those of step 1, and so on.
    for (int i = 0; i < numGlobalParameters; ++i)
        parameterIds.add (juce::String ("ARP") + globalSuffixes[i]);
    for (int step = 0; step < numSteps; ++step)
        for (const auto& lane : laneWords)
            parameterIds.add (juce::String ("ARP ") + lane.word + " " + juce::String (step));

    for (int step = 0; step < numSteps; ++step)
        storeStep (step, ArpStep {});

    // Must follow the default steps and precede the build, which reads the plain copies and not
    // the atomics.
    syncSettings();
    buildTimelineNow (settings.divisionIndex);
}

Arpeggiator::~Arpeggiator()
{
    // Listeners exist only after init_parameters(); from then on the tree has to outlive this
    // object.
    if (listening && valueTreeState != nullptr)
        for (const auto& id : parameterIds)
            valueTreeState->removeParameterListener (id, this);
}

//==============================================================================
void Arpeggiator::init_parameters (juce::AudioProcessorValueTreeState& tree)
{
    valueTreeState = &tree;

    // The group is registered once: a second registration on the same tree only listens.
    if (tree.getParameter (parameterIds[enabledId]) == nullptr)
        for (const auto& spec : arpeggiatorSpecs (parameterIds))
            declareParameter (tree, spec);

    // The engine starts from what the parameters show: every id, lanes included, is reported
    // once with the tree's value. The tree reports a parameter only when something sets it, so
    // the ones nobody sets (a partial preset, a host that sets nothing) are the engine's already.
    for (const auto& id : parameterIds)
        if (auto* parameter = tree.getParameter (id))
            handleParameterChange (id, parameter->convertFrom0to1 (parameter->getValue()));

    // A repeated call reports the values again but does not add the listener a second time.
    if (! listening)
    {
        for (const auto& id : parameterIds)
            tree.addParameterListener (id, this);
        listening = true;
    }
}

void Arpeggiator::parameterChanged (const juce::String& id, float value) { handleParameterChange (id, value); }

// Writes only atomics and request flags and leaves held notes, voices and timeline to
// applyPendingChanges(), because a parameter may be reported on a thread other than the one
// running the block.
void Arpeggiator::handleParameterChange (const juce::String& id, float value)
{
    const int index = parameterIds.indexOf (id);
    if (index < 0)
        return;

    if (index >= numGlobalParameters)
    {
        // With 10 globals and 7 lanes, index 27 leaves 17, which is step 2 and row 3, the CC1
        // lane.
        const int step = (index - numGlobalParameters) / numLanes;
        const auto& lane = laneWords[(index - numGlobalParameters) % numLanes];
        if (lane.lane < 0)
            setStepState (step, value >= 0.5f);
        else
            setStepLane (lane.lane, step, value);
        return;
    }

    switch (index)
    {
        case enabledId:
            shared.enabled.store (value >= 0.5f);
            // The held notes and sounding voices are dropped on each report of this parameter,
            // whether it switches on or off.
            clearHeldRequested.store (true);
            releaseVoicesRequested.store (true);
            return;
        // The mode is the choice index plus one, limited to the modes that exist.
        case directionId: shared.directionMode.store (truncatedWithin ((double) value + 1.0, directionUp, directionChord)); break;
        case octaveId: shared.octaveIndex.store (truncatedWithin (value, 0, 3)); break;
        case divisionId: shared.divisionIndex.store (truncatedWithin (value, 0, (int) arpDivisionChoices.size() - 1)); break;
        case latchId: setLatch (value); return;
        case swingId: shared.swing.store (value); break;
        case lengthId:
            // The step table and the timeline hold 16 steps; "ARP length" 17 plays 16.
            shared.lengthSteps.store (truncatedWithin (value, 1, numSteps));
            break;
        case trackId: shared.track.store (truncatedWithin (value, 0, 65535)); break;
        // Choice 0 means no repeats; choice 1 means 2 ratchets, and choice 7 means 8.
        case ratchetId: shared.ratchetCount.store (value > 0.0f ? truncatedWithin ((double) value + 1.0, 0, 8) : 0); break;
        case chanceId: shared.chance.store (value); break;
        default: return;
    }

    // Reached by the cases that break; enable and latch return earlier because no mark depends on
    // them.
    requestTimeline();
}

void Arpeggiator::setStepState (int step, bool on)
{
    if (step >= 0 && step < numSteps)
        shared.steps[(size_t) step][stateByte].store (on ? 1 : 0);
}

void Arpeggiator::setStepLane (int lane, int step, float value)
{
    if (step < 0 || step >= numSteps)
        return;

    auto& bytes = shared.steps[(size_t) step];
    switch (lane)
    {
        case velocityLane: bytes[velocityByte].store ((std::uint8_t) byteOfUnit (value)); break;
        case expressionLane: bytes[expressionByte].store ((std::uint8_t) byteOfUnit (value)); break;
        case cc1Lane: bytes[cc1Byte].store ((std::uint8_t) byteOfUnit (value)); break;
        case cc2Lane: bytes[cc2Byte].store ((std::uint8_t) byteOfUnit (value)); break;
        case pitchLane:
            // Rounds to the nearest semitone, with halves going up: 2.5 becomes 3 and -2.5 becomes
            // -2. A negative pitch is stored as its byte pattern, -3 as 253, and getStep() casts
            // it back.
            bytes[pitchByte].store ((std::uint8_t) (std::int8_t) truncatedWithin (std::floor ((double) value + 0.5), -48, 48));
            break;
        case durationLane:
            bytes[durationByte].store ((std::uint8_t) truncatedWithin (value, 0, (int) arpDivisionChoices.size() - 1));
            // Duration is the only lane that places marks; the others are read when the step
            // plays.
            requestTimeline();
            break;
        default: break;
    }
}

void Arpeggiator::setLatch (double value)
{
    shared.latched.store (value > 0.0);
    if (value > 0.0)
        return;

    // Latch off forgets the latched notes; with the arpeggiator on, their voices go too.
    clearHeldRequested.store (true);
    // With the arpeggiator off, the sounding voices come from the player's own keys and are left
    // alone.
    if (shared.enabled.load())
        releaseVoicesRequested.store (true);
}

// Each lane is an atomic of its own, so a reader on another thread can meet a mix of old and new
// lanes. The step is not checked here and must be within the table.
void Arpeggiator::storeStep (int step, const ArpStep& values)
{
    auto& bytes = shared.steps[(size_t) step];
    bytes[stateByte].store (values.state);
    bytes[velocityByte].store (values.velocity);
    bytes[pitchByte].store ((std::uint8_t) values.pitch);
    bytes[durationByte].store (values.duration);
    bytes[expressionByte].store (values.expression);
    bytes[cc1Byte].store (values.cc1);
    bytes[cc2Byte].store (values.cc2);
}

void Arpeggiator::requestTimeline() { buildTimeline (shared.divisionIndex.load()); }

void Arpeggiator::buildTimeline (int divisionIndex)
{
    // Stored before the flag is raised; a reader that sees the flag then also sees this division.
    timelineDivision.store (std::clamp (divisionIndex, 0, lastDivision));
    timelineRequested.store (true);
}

void Arpeggiator::setTempo (double newBpm)
{
    // An unchanged tempo must not request a rebuild, which would also drop the modulation source
    // until it is handed in again.
    if (approximatelyEqual (newBpm, shared.bpm.load()))
        return;

    shared.bpm.store (newBpm);
    requestTimeline();
}

//==============================================================================
Arpeggiator::Settings Arpeggiator::getSettings() const
{
    Settings s;
    s.enabled = shared.enabled.load();
    s.directionMode = shared.directionMode.load();
    s.octaveIndex = shared.octaveIndex.load();
    // Index 0 to 3 stands for 1 to 4 octaves, so the count is never 0 and can serve as a divisor.
    s.octaveCount = s.octaveIndex + 1;
    s.lengthSteps = shared.lengthSteps.load();
    s.lengthTicks = s.lengthSteps * ticksPerBeat;
    s.divisionIndex = shared.divisionIndex.load();
    s.latched = shared.latched.load();
    s.swing = shared.swing.load();
    s.track = shared.track.load();
    s.ratchetCount = shared.ratchetCount.load();
    s.chance = shared.chance.load();
    return s;
}

ArpStep Arpeggiator::getStep (int step) const
{
    const auto& bytes = shared.steps[(size_t) std::clamp (step, 0, numSteps - 1)];
    ArpStep s;
    s.state = bytes[stateByte].load();
    s.velocity = bytes[velocityByte].load();
    s.pitch = (std::int8_t) bytes[pitchByte].load();
    s.duration = bytes[durationByte].load();
    s.expression = bytes[expressionByte].load();
    s.cc1 = bytes[cc1Byte].load();
    s.cc2 = bytes[cc2Byte].load();
    return s;
}

std::int16_t Arpeggiator::getTimelineMark (int tick) const
{
    return tick >= 0 && tick < timelineLength ? timeline[(size_t) tick] : (std::int16_t) noMark;
}

// A 16-bit shift register: an even state is halved, an odd one is halved and mixed with 0xB400, so
// 0x0021 gives 0x0010 and then 0xB410. A state other than 0 never leads to 0. If another thread
// advances it first, the exchange fails, reloads the state and tries again.
std::uint16_t Arpeggiator::nextRandom()
{
    auto state = randomState.load (std::memory_order_relaxed);
    std::uint16_t next;
    do
        next = (state & 1u) != 0 ? (std::uint16_t) ((state >> 1) ^ 0xB400u) : (std::uint16_t) (state >> 1);
    while (! randomState.compare_exchange_weak (state, next, std::memory_order_relaxed));
    return next;
}

void Arpeggiator::setRandomState (std::uint16_t state) { randomState.store (state != 0 ? state : 0x0021); }

//==============================================================================
void Arpeggiator::syncSettings()
{
    // Taken once, so a value that changes during a block takes effect at the next sync and not
    // between two ticks.
    settings = getSettings();
    for (int step = 0; step < numSteps; ++step)
        steps[(size_t) step] = getStep (step);
    bpm = shared.bpm.load();
}

void Arpeggiator::applyPendingChanges()
{
    // Requests first: a value stored before its request is then certainly seen by the sync.
    const bool clearHeld = clearHeldRequested.exchange (false);
    // Exchange reads and clears in one step, so a request raised just afterwards survives for the
    // next call.
    const bool releaseAll = releaseVoicesRequested.exchange (false);
    const bool rebuild = timelineRequested.exchange (false);

    syncSettings();

    if (clearHeld)
        heldNotes.clear();
    if (releaseAll)
        releaseVoices();
    if (rebuild)
        buildTimelineNow (timelineDivision.load());
}

void Arpeggiator::releaseVoices() { owner.releaseAllVoices(); }

// Walks the timeline tick by tick and starts a step every `spacing` ticks. The division alone sets
// that distance, while a step's duration lane only places its off mark. Later steps are written
// later, so their marks win on a shared tick.
void Arpeggiator::buildTimelineNow (int divisionIndex)
{
    modulationSource = nullptr; // the hub hands it again at its next render
    timeline.fill (noMark);

    // Marks that would fall past the end are gathered on the last tick.
    const auto mark = [this] (int tick, Mark value) { timeline[(size_t) std::min (tick, timelineLength - 1)] = value; };

    // Must be at least 1: a spacing of 0 would take `remaining` below 0, and no further step would
    // start.
    const int spacing = arpDivisionTicks[(size_t) std::clamp (divisionIndex, 0, lastDivision)];
    // At most one ratchet per tick, so every repeat keeps a tick of its own inside its step.
    const int ratchets = std::min (settings.ratchetCount, spacing);
    int k = 0;
    int remaining = 0;

    for (int i = 0; i < timelineLength; ++i)
    {
        if (remaining == 0)
        {
            const int length = arpDivisionTicks[(size_t) std::min<int> (steps[(size_t) k].duration, lastDivision)];
            k = (k + 1) % numSteps; // the 16 steps cycle whatever the pattern length

            if (ratchets > 0)
            {
                // With a spacing of 24 and 3 ratchets, each repeat has 8 ticks: on marks at 0, 8
                // and 16, off marks at 7, 15 and 23, counted from the step's start.
                const int each = spacing / ratchets;
                for (int j = 0; j < ratchets; ++j)
                {
                    const int p = i + j * each;
                    mark (p, ratchetOnMark);
                    if (each > 1) // a one-tick repeat has no room for its off mark
                        mark (p + each - 1, ratchetOffMark);
                }
            }

            // Written after the ratchets so that it replaces the first ratchet mark; the step's
            // own start then counts as a new step and not as a repeat.
            mark (i, stepOnMark);
            mark (i + length - 1, stepOffMark);
            remaining = spacing;
        }
        --remaining;
    }

    // noteLength() uses this tick: a note starting after the last off mark takes its length from
    // the division.
    lastOffMarkTick = -1;
    for (int i = timelineLength - 1; i >= 0; --i)
        if ((timeline[(size_t) i] & 0xff) == stepOffMark)
        {
            lastOffMarkTick = i;
            break;
        }
}

//==============================================================================
void Arpeggiator::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;

    // Everything the block path may hold, reserved here: at most one chord of 128 notes per tick
    // whose note-offs lie up to 191 ticks ahead.
    pendingNoteOffs.reserve (192 * 128 + 1024);
    passThrough.ensureSize (16384);

    // The tick position starts again with the counter; a stale last tick would hold the clock.
    sampleCounter = 0;
    currentTick = 0;
    lastTick = -1;
    // Waiting note-offs carry positions of the old count; moved to 0, they are due in the next
    // block that runs.
    flushPendingToCounter();
}

void Arpeggiator::clearHeldNotes() { heldNotes.clear(); }

void Arpeggiator::refreshState()
{
    applyPendingChanges();

    if (settings.enabled)
    {
        // stepDirection is 0 after the arpeggiator was off and otherwise 1 or -1, so a mode number
        // above 1 takes this branch on every refresh.
        if (settings.directionMode != stepDirection)
        {
            if (stepDirection == 0)
                startPattern();
            stepDirection = settings.directionMode == directionDown ? -1 : 1;
            // Comes before the clear because a downward start is taken from the number of held
            // notes.
            resetPosition();
            heldNotes.clear();
            releaseVoices();
        }
    }
    else
    {
        running.store (false, std::memory_order_relaxed);
        stepDirection = 0;
    }

    buildTimelineNow (settings.divisionIndex);
}

bool Arpeggiator::noteOn (int channel, int note, int velocity)
{
    // The first note after a stop restarts the clock and the step cursor, so the pattern begins
    // with that note. Further notes join the running pattern.
    if (settings.enabled && ! running.load (std::memory_order_relaxed))
        startPattern();
    // Recorded even while the arpeggiator is off; the return value tells the caller whether it is
    // on.
    heldNotes.noteOn ((std::uint8_t) channel, (std::uint8_t) note, (std::uint8_t) velocity);
    return settings.enabled;
}

bool Arpeggiator::noteOff (int channel, int note)
{
    // While latched, a released key stays in the table and goes on playing. With the arpeggiator
    // off, latch has no effect and the key is removed.
    if (! (settings.enabled && settings.latched))
        heldNotes.noteOff ((std::uint8_t) channel, (std::uint8_t) note);
    return settings.enabled;
}

void Arpeggiator::startPattern()
{
    running.store (true, std::memory_order_relaxed);
    sampleCounter = 0;
    currentTick = 0;
    lastTick = -1;
    stepDirection = settings.directionMode == directionDown ? -1 : 1;
    // Not an octave but a mark: the next advancePosition() goes to the starting position instead
    // of stepping past it.
    octavePosition = 127;
    lastNote = {};
    ratchetGate = false;
    stepCursor = 0;
    repeatedStep = 0;

    // The counter starts again at 0: the notes of the old pattern end now, not at positions
    // the new count reaches only much later.
    flushPendingToCounter();
}

void Arpeggiator::resetPosition()
{
    // Upward starts at the first note of octave 0, downward at the last note of the top octave: 3
    // held notes over 2 octaves start at note 2, octave 1.
    if (stepDirection == 1)
    {
        notePosition = 0;
        octavePosition = 0;
    }
    else
    {
        notePosition = (int) heldNotes.activeCount - 1;
        octavePosition = settings.octaveCount - 1;
    }
}

//==============================================================================
void Arpeggiator::processBlock (int numSamples, juce::MidiBuffer& midi)
{
    applyPendingChanges();

    // While off, the incoming MIDI stays in the buffer as it came.
    if (! settings.enabled || sampleRate <= 0.0)
        return;

    // The events to keep are gathered aside because the buffer cannot be emptied while it is being
    // read.
    passThrough.clear();
    for (const auto event : midi)
    {
        const auto* data = event.data;
        const int size = event.numBytes;
        const int status = size > 0 ? (data[0] & 0xf0) : 0;
        const int channel = size > 0 ? (data[0] & 0x0f) : 0;
        // Data bytes are 7-bit; a stray high bit must not reach the table as its free mark.
        const int data1 = size > 1 ? (data[1] & 0x7f) : 0;
        const int data2 = size > 2 ? (data[2] & 0x7f) : 0;

        // All notes of the block enter the table before its first tick, whatever their sample
        // position. A note-on with velocity 0 is a note-off in MIDI and falls through to the next
        // test.
        if (size >= 3 && status == 0x90 && data2 > 0)
        {
            noteOn (channel, data1, data2);
            continue;
        }
        if (size >= 3 && (status == 0x80 || status == 0x90))
        {
            noteOff (channel, data1);
            // Once the table is empty the pattern stops, and the next note starts it from the
            // beginning. Latched notes keep the table filled, so it runs on.
            if (heldNotes.activeCount == 0)
                running.store (false, std::memory_order_relaxed);
            continue;
        }
        // The controller is remembered for the channel and is also passed on below.
        if (size >= 3 && status == 0xb0)
            heldNotes.setChannelController ((std::uint8_t) channel, (std::uint8_t) data1, (std::uint8_t) data2);

        if (event.samplePosition >= 0 && event.samplePosition < numSamples)
            passThrough.addEvent (data, size, event.samplePosition);
    }

    midi.clear();
    for (const auto event : passThrough)
        midi.addEvent (event.data, event.numBytes, event.samplePosition);

    // Set only while the clock runs; emit() and deliverPending() check it, and the pointer must
    // not outlive the caller's buffer.
    output = &midi;
    blockStart = sampleCounter;

    // No clock without a positive tempo: there would be no defined place for a note-off.
    const bool ticking = bpm > 0.0 && std::isfinite (bpm);
    // Gives 96 ticks per beat. At 48000 Hz the divisor is 30000, so at 120 bpm a tick lasts 250
    // samples.
    const double samplesPerTickDivisor = (sampleRate / 1000.0) * 625.0;

    for (int i = 0; i < numSamples; ++i)
    {
        if (ticking)
        {
            currentTick = (std::int64_t) ((double) sampleCounter * bpm / samplesPerTickDivisor);
            // A restart sets lastTick to -1, so tick 0 plays on the very first sample.
            if (lastTick < currentTick)
            {
                // Note-offs go first, so that a note starting again on this sample is not ended by
                // the off of its predecessor.
                if (! pendingNoteOffs.empty())
                    deliverPending (sampleCounter);
                // The tick wraps at the pattern length, which is at least one step and so never 0.
                playTick (sampleCounter, (int) (currentTick % settings.lengthTicks));
                lastTick = currentTick;
            }
        }
        ++sampleCounter;
    }

    // Sends the note-offs that fall between the last tick and the final sample of this block;
    // later ones stay queued.
    if (! pendingNoteOffs.empty())
        deliverPending (sampleCounter - 1);

    output = nullptr;
}

void Arpeggiator::playTick (std::int64_t p, int t)
{
    if (! running.load (std::memory_order_relaxed) || heldNotes.activeCount == 0)
        return;

    const int mark = timeline[(size_t) t];
    // Off marks do nothing here; the end of a note is scheduled when it starts.
    if ((mark & 0xff) != stepOnMark)
        return;

    // A repeat carries the same low byte as a step start, with a high byte that is not 0.
    const bool repeat = (mark >> 8) != 0;
    if (settings.directionMode == directionChord)
        playChordStep (p, t, repeat);
    else
        playArpStep (p, t, repeat);
}

void Arpeggiator::advancePosition()
{
    // Used as a divisor below; playTick() has already turned away an empty table.
    const int n = heldNotes.activeCount;

    if (octavePosition == 127)
    {
        resetPosition();
        return;
    }

    if (settings.directionMode == directionRandom)
    {
        const auto s = nextRandom();
        // Octave and note come from separate groups of four bits: 0xB410 with 3 octaves and 4
        // notes gives 4 % 3 = octave 1 and 11 % 4 = note 3.
        octavePosition = ((s >> 8) & 15) % settings.octaveCount;
        notePosition = (s >> 12) % n;
        return;
    }

    for (;;)
    {
        notePosition += stepDirection;
        if (notePosition >= n)
        {
            // Passing the last note moves on to the next octave, and the branch below does the
            // same downwards. Only such a change of octave can reach the range test.
            notePosition = 0;
            octavePosition += stepDirection;
        }
        else if (notePosition < 0)
        {
            notePosition = n - 1;
            octavePosition += stepDirection;
        }
        else
        {
            return;
        }

        if (octavePosition >= 0 && octavePosition < settings.octaveCount)
            return;

        if (settings.directionMode != directionUpDown)
        {
            // The other modes start over: Up returns to the first note of octave 0.
            resetPosition();
            return;
        }

        // Up/Down turns round without playing the turning note twice.
        stepDirection = -stepDirection;
        // The reset lands on the turning note just played, and the next turn of the loop steps off
        // it: three notes in one octave run 0, 1, 2, 1, 0, 1.
        resetPosition();
        // With a single position there is nothing to step to, and going round again would never
        // end.
        if (! (n > 1 || settings.octaveCount > 1))
            return;
    }
}

int Arpeggiator::noteLength (int t, const ArpStep& step) const
{
    if (t <= lastOffMarkTick)
        return arpDivisionTicks[(size_t) std::min<int> (step.duration, lastDivision)];
    return arpDivisionTicks[(size_t) settings.divisionIndex];
}

std::int64_t Arpeggiator::noteOffPosition (std::int64_t p, int length) const
{
    // One tick short of the full length, so the note ends before a step that starts right after
    // it. 24 ticks at 120 bpm and 48000 Hz give 23 * 250 = 5750 samples.
    const auto ticks = (std::uint16_t) (length - 1);
    return p + (std::int64_t) (sampleRate * 60.0 * ticks / (bpm * 96.0));
}

void Arpeggiator::playArpStep (std::int64_t p, int t, bool repeat)
{
    // Only a new step picks a note; a repeat reuses lastNote, so every ratchet sounds the same
    // pitch, velocity and controllers.
    if (! repeat)
    {
        advancePosition();

        const int n = heldNotes.activeCount;
        // A table that shrank while stepping down can leave the position past the end.
        notePosition = std::clamp (notePosition, 0, n - 1);

        int slot;
        if (settings.directionMode == directionPlayed)
        {
            // Follows the links from the newest note: position n - 1 is the newest itself, and
            // each lower position is one link further.
            slot = heldNotes.newest;
            for (int k = n - 1 - notePosition; k > 0; --k)
                slot = heldNotes.slots[slot].next;
        }
        else
        {
            slot = heldNotes.order[notePosition];
        }
        const auto& entry = heldNotes.slots[slot];

        repeatedStep = std::clamp (stepCursor, 0, numSteps - 1);
        const auto& s = steps[(size_t) repeatedStep];

        // A held velocity of 100 with a step value of 64 gives 50.39, played as 50.
        int velocity = (int) (entry.velocity * (s.velocity / 127.0));

        int note = entry.note + 12 * octavePosition;
        // The octave shift folds back into range, so 110 two octaves up is 134 and plays as 122.
        // The step's pitch is added afterwards and is only limited.
        while (note > 127)
            note -= 12;
        note = std::clamp (note + s.pitch, 0, 127);

        int c1 = s.cc1 + entry.cc1;
        int c74 = s.cc2 + entry.cc74;
        int c11 = s.expression + entry.cc11;

        if (modulationSource != nullptr)
        {
            // Destinations 58 to 62 act on the note, the velocity and controllers 1, 74 and 11, in
            // that order.
            const auto& m = modulationSource->destinations;
            const double tune = std::isfinite (m[58]) ? m[58] : 0.0;
            // A value of 0.25 moves the note by 12 semitones.
            note = truncatedWithin (tune * 48.0 + note, 0, 127);
            velocity = modulated (velocity, m[59]);
            c1 = modulated (c1, m[60]);
            c74 = modulated (c74, m[61]);
            c11 = modulated (c11, m[62]);
        }
        else
        {
            // The sum of the lane and the held controller can pass 127, and emit() would cut off
            // the high bit: 130 would go out as 2.
            c1 = std::min (c1, 127);
            c74 = std::min (c74, 127);
            c11 = std::min (c11, 127);
        }

        lastNote = { note, velocity, entry.channel, c1, c74, c11 };
    }

    // A repeat plays the lanes of the step it repeats, not those of the step the cursor has reached.
    const auto& s = steps[(size_t) repeatedStep];
    const int length = noteLength (t, s);

    // A first hit needs only a step that is on; a repeat also needs the gate drawn for its step.
    if ((! repeat || ratchetGate) && s.state != 0)
    {
        const int channel = lastNote.channel;
        // The controllers precede the note-on, so the note starts with their values.
        emit (p, (std::uint8_t) (0xb0 | channel), 1, lastNote.cc1);
        emit (p, (std::uint8_t) (0xb0 | channel), 74, lastNote.cc74);
        emit (p, (std::uint8_t) (0xb0 | channel), 11, lastNote.cc11);
        emit (p, (std::uint8_t) (0x90 | channel), lastNote.note, lastNote.velocity);
        scheduleNoteOff (noteOffPosition (p, length), channel, lastNote.note, 0);
    }

    if (! repeat)
    {
        emitMarker (p);
        advanceStepCursor();
        // Drawn once after the step's own note, so one result decides all repeats up to the next
        // step.
        drawRatchetGate();
    }
}

// Plays every held note at once and ignores note and octave position. Repeats go through the held
// notes afresh, so a chord changed in the meantime sounds as it is now.
void Arpeggiator::playChordStep (std::int64_t p, int t, bool repeat)
{
    if (repeat && ! ratchetGate)
        return;

    if (! repeat)
        repeatedStep = std::clamp (stepCursor, 0, numSteps - 1);

    const auto& s = steps[(size_t) repeatedStep];
    const int length = noteLength (t, s);
    const std::int64_t offPosition = noteOffPosition (p, length);
    // Starting as sent on a repeat keeps the loop from adding a marker, since a repeat does not
    // move the cursor.
    bool markerSent = repeat;

    if (s.state != 0)
    {
        for (int i = 0; i < (int) heldNotes.activeCount; ++i)
        {
            const auto& entry = heldNotes.slots[heldNotes.order[i]];
            int velocity = entry.velocity;
            int c1 = s.cc1, c74 = s.cc2, c11 = s.expression;

            if (modulationSource != nullptr)
            {
                const auto& m = modulationSource->destinations;
                velocity = modulated (velocity, m[59]);
                c1 = modulated (c1, m[60]);
                c74 = modulated (c74, m[61]);
                c11 = modulated (c11, m[62]);
            }
            // Scaled after the modulation, while playArpStep() scales before it: velocity 100,
            // modulation 0.1 and step value 64 give 112 and then 56 here, but 50 and then 62
            // there.
            velocity = (int) (velocity * (s.velocity / 127.0));

            const int channel = entry.channel & 0x0f;
            emit (p, (std::uint8_t) (0xb0 | channel), 1, c1);
            emit (p, (std::uint8_t) (0xb0 | channel), 74, c74);
            emit (p, (std::uint8_t) (0xb0 | channel), 11, c11);
            emit (p, (std::uint8_t) (0x90 | channel), entry.note, velocity);
            scheduleNoteOff (offPosition, channel, entry.note, velocity);

            if (! markerSent)
            {
                emitMarker (p);
                markerSent = true;
            }
        }
    }

    if (repeat)
        return;

    // One marker per cursor advance, whether or not the step played.
    if (! markerSent)
        emitMarker (p);
    advanceStepCursor();
    drawRatchetGate();
}

void Arpeggiator::advanceStepCursor()
{
    ++stepCursor;
    // Greater-or-equal also catches a cursor left beyond a length that has just been shortened.
    if (stepCursor >= settings.lengthSteps)
        stepCursor = 0;
}

void Arpeggiator::drawRatchetGate()
{
    if (settings.ratchetCount > 0)
        ratchetGate = settings.chance >= nextRandom() / 65535.0;
}

//==============================================================================
void Arpeggiator::emit (std::int64_t p, std::uint8_t status, int data1, int data2)
{
    if (output == nullptr)
        return;
    const std::uint8_t bytes[3] { status, (std::uint8_t) (data1 & 0x7f), (std::uint8_t) (data2 & 0x7f) };
    // Turns the absolute position into an offset within the block; a position before the block
    // goes to its first sample.
    output->addEvent (bytes, 3, (int) std::max<std::int64_t> (0, p - blockStart));
}

void Arpeggiator::emitMarker (std::int64_t p)
{
    if (output == nullptr)
        return;
    const std::uint8_t marker = stepMarker;
    output->addEvent (&marker, 1, (int) std::max<std::int64_t> (0, p - blockStart));
}

void Arpeggiator::scheduleNoteOff (std::int64_t position, int channel, int note, int velocity)
{
    PendingNoteOff event;
    // Kept as a count of samples since the pattern started, so it stays valid from block to block
    // until the counter restarts.
    event.position = position;
    event.bytes[0] = (std::uint8_t) (0x80 | (channel & 0x0f));
    event.bytes[1] = (std::uint8_t) (note & 0x7f);
    event.bytes[2] = (std::uint8_t) (velocity & 0x7f);
    pendingNoteOffs.push_back (event);
}

void Arpeggiator::deliverPending (std::int64_t upTo)
{
    // Due note-offs go out in the order they were scheduled; later ones keep their order too.
    size_t kept = 0;
    for (size_t i = 0; i < pendingNoteOffs.size(); ++i)
    {
        const auto& event = pendingNoteOffs[i];
        if (event.position <= upTo && output != nullptr)
            output->addEvent (event.bytes, 3, (int) std::max<std::int64_t> (0, event.position - blockStart));
        else
            pendingNoteOffs[kept++] = event;
    }
    // Entries that stay were moved to the front in the same pass, so this only shortens the list
    // and allocates nothing.
    pendingNoteOffs.resize (kept);
}

// Marks the note-offs as due instead of sending them, because there may be no output buffer at
// this point. The next deliverPending() with a buffer sends them.
void Arpeggiator::flushPendingToCounter()
{
    for (auto& event : pendingNoteOffs)
        event.position = sampleCounter;
}
} // namespace quarn
