#pragma once

#include "modulation/MultiSegmentEnvelopeGenerator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quarn
{
class MidiControllerMap;

// The enumerators live in their own namespace so that short names such as "random" or "pitch"
// do not leak into quarn; the types are quarn::Sources and quarn::Destinations.
namespace ModulationIndices
{
    // Source slots, which are also the rows of the source table. Row 23 has no source value.
    enum Sources : int
    {
        lfo1 = 0, lfo2, lfo3, lfo4,
        eg1 = 4, eg2, eg3, eg4,
        random = 8,
        midiNote = 9,
        velocity = 10,
        releaseVelocity = 11,
        channelPressure = 12,
        aftertouch = 13,
        modWheel = 14,
        volume = 15,
        expression = 16,
        slide = 17,
        cc1 = 18, cc2, cc3, cc4,
        pitchBend = 22,
        spare = 23,
        numNamedSources = 23
    };

    // Destination accumulators. 1..28 are valid between the two passes of a tick (the LFOs and
    // envelopes read them), 29..62 after the second pass.
    enum Destinations : int
    {
        none = 0,
        lfo1Rate = 1, lfo1PulseWidth, lfo1Shape,
        lfo2Rate = 4, lfo2PulseWidth, lfo2Shape,
        lfo3Rate = 7, lfo3PulseWidth, lfo3Shape,
        lfo4Rate = 10, lfo4PulseWidth, lfo4Shape,
        eg1Attack = 13, eg1Decay, eg1Sustain, eg1Release,
        eg2Attack = 17, eg2Decay, eg2Sustain, eg2Release,
        eg3Attack = 21, eg3Decay, eg3Sustain, eg3Release,
        eg4Attack = 25, eg4Decay, eg4Sustain, eg4Release,
        morphVectorX = 29,
        morphVectorY = 30,
        pitch = 31,
        sourceAVol = 32,
        sourceDVol = 33,
        sourceBVol = 34,
        sourceCVol = 35,
        filterMulti = 36,
        filterCutoff = 37,
        filterResonance = 38,
        vcaLevel = 39,
        vcaPan = 40,
        distMix = 41, distOverdrive, distSaturation, distGain,
        chorusMix = 45, chorusRate, chorusDepth, chorusCrossMix, chorusHiCut, chorusLevel,
        delayMix = 51, delayLeftTime, delayRightTime, delayFeedback,
        reverbMix = 55, reverbLowCut, reverbWidth,
        arpTune = 58, arpVelocity, arpModWheel, arpSlide, arpExpr,
        numDestinationSlots = 63
    };
} // namespace ModulationIndices

using ModulationIndices::Destinations;
using ModulationIndices::Sources;

// A module that leaves its source value unwritten while no route reads it: the matrix asks it
// for the value it would have written when a route starts reading it.
class LazySourceWriter
{
public:
    virtual void writeSource() noexcept = 0;
    // The source was reset: nothing is left unwritten.
    virtual void forgetSource() noexcept = 0;

protected:
    ~LazySourceWriter() = default;
};

// One per voice: source values, the 24-row source table with its routes and transform curves,
// and the destination accumulators, evaluated in two passes per sample. The table is guarded by
// a spin lock; everything the message thread hands in is prepared outside that lock and swapped
// in under it, and every change moves a version. The audio thread evaluates a copy of its own
// (the enabled routes that can change anything, with their rows' lookups), taken with a try-lock
// whenever the version moved: it never waits for a writer.
class ModulationMatrix : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numSources = 24; // rows; the last one carries no source value
    static constexpr int numDestinations = 63;
    static constexpr int firstLateDestination = 29;
    static constexpr int numRoutesPerPage = 5;
    static constexpr int numControllerIds = 4;
    static constexpr int numParameterIds = 23;
    static constexpr int lastSelectableRow = 22;

    struct ModRoute
    {
        std::int32_t destination_index = 0;
        double mod_intensity = 0.0;
        bool enabled = false;
        bool editable = true;
    };

    struct ModSource
    {
        std::vector<ModRoute> routes;
        // Renders the transform curve; its lookup is the row's transform lookup.
        MultiSegmentEnvelopeGenerator generator;
        MultiSegmentEnvelopeGenerator::SegmentList segments;
    };

    using SourceTable = std::array<ModSource, numSources>;

    ModulationMatrix();
    ~ModulationMatrix() override;

    void init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap* map, const juce::String& prefix);
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleParameterChange (const std::string& id, float value);

    void prepare (double sampleRate, int blockSize);
    void resetSources();
    void clearDestinations();
    void setTempo (double bpm);
    void restartRandom() { randomCounter = 0.0; }

    // A copy of the table, taken while no writer is inside (message thread only: it allocates).
    SourceTable getSources() const;
    void setSources (const SourceTable& table);
    void setTransformCurve (int row, const MultiSegmentEnvelopeGenerator::SegmentList& curve);
    MultiSegmentEnvelopeGenerator::SegmentList getTransformCurve (int row) const;

    static void makeDefaultSources (SourceTable& table);

    // One evaluation pass: 0 for destinations 1..28, 1 for 29..62. Both clear all accumulators.
    void process (int pass);

    // A voice's tick: the first pass, then (after the envelopes and LFOs) the second. What the
    // voice and everything after it read equals process (0) then process (1); a pass whose
    // sources hold the values of its last evaluation is not evaluated again.
    void beginTick();
    void endTick();
    // The second pass of a tick whose other destinations nobody reads before the next settle:
    // only the VCA's level and pan are evaluated; the rest is left for settle, which evaluates it
    // from the sources as they are then (the second pass depends on nothing else). endTick is
    // endTickDeferred then settle.
    void endTickDeferred();
    void settle();

    // The values of the modules that move from tick to tick, at each tick of a run; null where
    // the source held its value through the run (the source holds it).
    struct TickRuns
    {
        std::array<const float*, 4> envelopes {};
        std::array<const double*, 4> lfos {};
        const double* random = nullptr;
    };

    // A run of ticks after the first of a chunk, as those ticks give when the first pass reads
    // nothing the ticks move: canRunTicks says whether the program allows it (the first pass
    // reads no LFO, envelope or Random). beginRun sets the first pass's destinations as the
    // ticks read them; the LFOs, envelopes and Random (advanceRandom, or runRandom where the
    // VCA reads it) then play the run; runEveryTick gives the VCA's level and pan at each tick
    // from their values, in pieces (a null pan is left out: see writesEveryTick); endRun leaves
    // the rest as the run's last tick does.
    bool canRunTicks() const noexcept;
    // True when a route evaluated at every tick may write the destination (the VCA's level or pan).
    bool writesEveryTick (int destination) const noexcept;
    void beginRun() noexcept;
    // Random through ticks ticks, its value after each in values.
    void runRandom (int ticks, double* values) noexcept;
    void runEveryTick (const TickRuns& runs, int n, double* level, double* pan) noexcept;
    void endRun() noexcept;

    // Moves whenever the first pass's destinations (1..28) may take other values than at the
    // previous tick: evaluated again, cleared, or a new program. Modules that read them compare
    // it to skip comparing the values.
    std::uint32_t getEarlyGeneration() const noexcept { return earlyGeneration; }
    // True when the first pass writes the destination (a new program may change it).
    bool writesEarly (int destination) const noexcept
    {
        return destination > 0 && destination < firstLateDestination && (compiled.overflow || compiled.writtenEarly[(size_t) destination]);
    }
    // The program's number: it moves whenever the audio thread takes a new table.
    std::uint32_t getProgramVersion() const noexcept { return compiledVersion; }

    // True when an enabled route of the table reads the source (audio thread, after a tick).
    bool readsSource (int source) const noexcept { return source >= 0 && source < numSources && compiled.reads[(size_t) source]; }
    // True when a route evaluated at every tick reads it (the first pass, the VCA's level and
    // pan); sources read only by the rest of the second pass are written when it settles.
    bool readsSourceEveryTick (int source) const noexcept
    {
        return source >= 0 && source < numSources && compiled.readsEveryTick[(size_t) source];
    }
    // True when ticks, for as long as the sources that the routes evaluated at every tick (the
    // first pass, the VCA's level and pan) read stay as they are, leave those routes'
    // destinations as they are: the table is compiled and current, and neither the LFOs nor
    // Random feed those routes (they may feed the rest of the second pass, which follows its
    // sources when it settles). Random's counter still moves: advanceRandom does what that many
    // ticks do to it.
    bool isSteadyAtEveryTick() const noexcept;
    void advanceRandom (int ticks) noexcept;

    // The module that writes a source lazily (none: every writer writes every sample).
    void setLazyWriter (int source, LazySourceWriter* writer) noexcept
    {
        if (source >= 0 && source < numSources)
            lazyWriters[(size_t) source] = writer;
    }

    // Rate in Hz of a tempo-synced division (index 0..17) at a tempo; label is optional.
    static double syncDivisionToRate (double division, double bpm, juce::String* label = nullptr);
    static float freeRateToHz (float value) noexcept;
    static float hzToFreeRate (float hz) noexcept;

    // Process-wide Random state, shared by every matrix of every instance.
    static std::uint32_t getRandomState() noexcept;
    static void setRandomState (std::uint32_t state) noexcept;

    int getSelectedRow() const noexcept { return selectedRow.load (std::memory_order_relaxed); }
    double getRandomRate() const noexcept { return randomRate.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate; }
    const std::array<juce::String, numParameterIds>& getParameterIds() const noexcept { return ids; }

    std::array<double, numSources> sources {};
    std::array<double, numDestinations> destinations {};

private:
    // One enabled route as the audio thread evaluates it; the lookup is the program's own copy.
    struct CompiledRoute
    {
        const float* lookup = nullptr;
        double intensity = 0.0;
        std::int32_t source = 0;
        std::int32_t destination = 0;
        const double* terms = nullptr; // for an envelope's route to the VCA: see Program::runTerms
    };

    // The routes in three groups: the first pass, the second pass's VCA level and pan (which the
    // voice reads at every sample), and the rest of the second pass (read once per control block).
    enum Group : int
    {
        earlyGroup = 0,
        everyTickGroup = 1,
        settledGroup = 2,
        numGroups = 3
    };

    static int groupOf (int destination) noexcept
    {
        return destination < firstLateDestination ? earlyGroup
             : destination == Destinations::vcaLevel || destination == Destinations::vcaPan ? everyTickGroup
                                                                                             : settledGroup;
    }

    // The audio thread's copy of the table. A table with more enabled routes than fit is
    // evaluated from the table itself, under the lock.
    struct Program
    {
        static constexpr int maxRoutes = 256;
        std::array<std::array<CompiledRoute, maxRoutes>, numGroups> routes {};
        std::array<int, numGroups> routeCount {};
        std::array<std::array<int, numSources>, numGroups> inputs {};        // rows each group reads
        std::array<int, numGroups> inputCount {};
        std::array<std::array<int, numDestinations>, numGroups> touched {};  // destinations each group writes
        std::array<int, numGroups> touchedCount {};
        std::array<bool, numSources> reads {};
        std::array<bool, numSources> readsEveryTick {};
        std::array<bool, firstLateDestination> writtenEarly {};
        std::array<std::array<float, MultiSegmentEnvelopeGenerator::lookupSize>, numSources> lookups {};
        bool overflow = false;
        bool runnable = false; // see canRunTicks
        // The every-tick group's routes from envelopes: the term at each lookup entry.
        static constexpr int maxRunTables = 8;
        std::array<std::array<double, MultiSegmentEnvelopeGenerator::lookupSize>, maxRunTables> runTerms {};
    };

    void refreshProgram() noexcept;
    void compile() noexcept; // caller holds the lock
    void evaluate (int pass) noexcept;
    void evaluateGroup (int group) noexcept;
    bool inputsChanged (int group) noexcept;
    void evaluateIfChanged (int group) noexcept;
    void writeSettledSources() noexcept;
    void processLocked (int pass) noexcept;
    void bumpVersion() noexcept { tableVersion.fetch_add (1, std::memory_order_release); }
    void tickRandom() noexcept;
    void updateRandomThreshold() noexcept;
    void drawRandom() noexcept;
    void applyRoute (double x, int row, const ModSource& source, const ModRoute& route) noexcept;
    void recomputeRandomRate();
    // Fits a row's curve to 127 samples and renders its lookup; the row is not shared yet.
    static void renderTransform (ModSource& row);
    static void renderLookup (ModSource& row);

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    double sampleRate = 44100.0;
    int blockSize = 0;
    std::atomic<int> selectedRow { 0 };
    // Replaced whole: writers build the next table outside the spin lock and swap the pointer in.
    std::unique_ptr<SourceTable> table;
    mutable juce::SpinLock lock;
    mutable std::mutex writerLock; // serialises writers; never taken by the audio thread
    std::atomic<double> freqValue { 0.5 };
    std::atomic<double> randomRate { 1.0 };
    std::atomic<bool> synced { false };
    std::atomic<double> tempo { 120.0 };
    std::atomic<double> syncDivision { 0.0 };
    double randomCounter = 0.0;
    double randomThreshold = 0.0, thresholdRate = 0.0, thresholdSampleRate = 0.0;
    std::array<juce::String, numParameterIds> ids;

    std::atomic<std::uint32_t> tableVersion { 1 };
    std::uint32_t compiledVersion = 0;
    Program compiled;
    // Source values each group last evaluated with; a group is due when any of them changed or
    // the accumulators were cleared behind its back.
    std::array<std::array<double, numSources>, numGroups> lastInputs {};
    std::array<bool, numGroups> due { true, true, true };
    bool settlePending = false; // the settled group's destinations lag the latest tick
    std::uint32_t earlyGeneration = 0;
    std::array<double, numDestinations> early {}; // the first pass's results, kept between ticks
    std::array<LazySourceWriter*, numSources> lazyWriters {};

    JUCE_DECLARE_NON_COPYABLE (ModulationMatrix)
};
} // namespace quarn
