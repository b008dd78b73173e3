#pragma once

#include "modulation/ModulationMatrix.h"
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
class ModulationMatrix;
class MidiControllerMap;

// One LFO cycle rendered into a table one second long (one entry per sample, plus a guard entry
// that repeats the first, so the read across the wrap interpolates toward the cycle's start).
// Every voice plays the same shape for a given LFO number, so the sixteen voices share one of
// these. Writers render a new table outside the spin lock and only publish it under it; an LFO
// takes the published table with a try-lock when the generation moved and keeps reading the one
// it holds until then, without any lock. Replaced tables are freed by writers once no LFO uses them.
class LfoShape
{
public:
    using SegmentList = MultiSegmentEnvelopeGenerator::SegmentList;

    LfoShape();

    // A new cycle. An empty list, or one that cannot be fitted (non-finite values, lengths that
    // do not sum above 0), is refused and the old shape stays. Giving the list that was given
    // last, at the same table length, changes nothing: the other voices' calls cost no render.
    bool setSegments (const SegmentList& list);
    // The cycle, with the lengths fitted to the table once there is one.
    SegmentList getSegments() const;

    // Fits the cycle to length entries and renders it, unless it is rendered at that length.
    void setTableLength (int length);
    int getTableLength() const;

    static SegmentList defaultCycle();

private:
    friend class Lfo;

    struct Table
    {
        std::vector<float> values; // the curve's own single-precision levels, half the cache a double takes
        int length = 0;
        mutable std::atomic<int> users { 0 }; // LFOs that hold it
    };

    void renderAndSwap (SegmentList fitted, int length);
    void freeUnused(); // caller holds the writer lock

    mutable std::mutex writer; // serialises writers and guards the lists; never the audio thread
    SegmentList segments;
    SegmentList lastGiven;
    int tableLength = 0;
    std::vector<std::unique_ptr<Table>> retired;

    juce::SpinLock lock; // guards published
    std::unique_ptr<Table> published;
    std::atomic<std::uint32_t> generation { 0 };

    JUCE_DECLARE_NON_COPYABLE (LfoShape)
};

// A voice's LFO: reads its cycle table with linear interpolation at a free or tempo-synced rate,
// scaled by the matrix's Rate destination, and writes -1..1 into its source slot of the matrix.
class Lfo : public juce::AudioProcessorValueTreeState::Listener, private LazySourceWriter
{
public:
    using SegmentList = MultiSegmentEnvelopeGenerator::SegmentList;

    // Rate modulation m (-1..1) scales the rate by 2^(m x 4): four octaves either way, and m = 0
    // plays exactly the rate the "Rate" text or the sync division states.
    static constexpr double rateModulationOctaves = 4.0;

    explicit Lfo (int lfoIndex);
    ~Lfo() override;

    void init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap* mapA, MidiControllerMap* mapB,
                          const juce::String& prefix, int number);
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleParameterChange (const std::string& id, float value);

    void setMatrix (ModulationMatrix* m) noexcept { matrix = m; }
    void setRateDestination (int destination) noexcept { rateDestination = destination; }
    void setSourceIndex (int slot) noexcept { sourceIndex = slot; }
    // While no route of the matrix reads this LFO, only its phase moves; the matrix asks for the
    // value when a route starts reading it. Set after the matrix and the source index.
    void writeOnlyWhenRead();
    // True when this LFO writes only when read, no route reads it, and it has nothing to take
    // up (rate or table): advanceUnread then does what that many calls of process do.
    bool isUnread() const noexcept;
    // Several LFOs at once (their phases step side by side).
    static void advanceUnread (Lfo* const* lfos, int numLfos, int samples) noexcept;

    // True when the LFO may leave out its calls of process for a while and take them up in one
    // go: it writes only when read, no route evaluated at every tick reads it (the matrix asks
    // for its value when it settles or starts reading it), it has nothing to take up, and no
    // route modulates its rate, so every call left out would have stepped by the same increment.
    bool canStepLater() const noexcept;
    // From now on, lag() stands for one call of process. The calls left out are taken up when
    // anything reads the LFO (the matrix asking for the value, process, the phase, a reset), or
    // by catchUp once there are many; until then they cost nothing, however many chunks they span.
    void startLagging() noexcept;
    void lag() noexcept { ++lagging; }
    static void catchUp (Lfo* const* lfos, int numLfos) noexcept;

    // Plays the shape of another LFO from now on (the voices of one instrument share one per LFO
    // number). Message thread, before audio runs.
    void shareShapeWith (const Lfo& other);
    bool sharesShapeWith (const Lfo& other) const noexcept { return shape == other.shape; }

    // Allocates; called from prepare with the sample rate.
    void setTableLength (double length);
    void renderTable();
    bool setSegments (const SegmentList& list);
    SegmentList getSegments() const;

    void setTempo (double bpm);
    void noteOn();
    void resetPhase() noexcept;
    void process();

    // Rate of the LFO in Hz with no rate modulation.
    double getBaseRate() const noexcept;
    double getPhase() const noexcept;
    int getTableLength() const { return shape->getTableLength(); }
    bool resetsOnNote() const noexcept { return resetFlag.load (std::memory_order_relaxed); }
    int getIndex() const noexcept { return index; }

private:
    void updateRate() noexcept { rateVersion.fetch_add (1, std::memory_order_release); }

    ModulationMatrix* matrix = nullptr;
    int rateDestination = 1;
    int sourceIndex = 0;
    int index;
    juce::AudioProcessorValueTreeState* parameters = nullptr;

    // Written from whatever thread changes a parameter or the tempo; each write bumps the
    // version, and the audio thread recomputes its base rate when the version moved.
    std::atomic<double> freqValue { 0.5 };
    std::atomic<bool> synced { false };
    std::atomic<double> tempo { 120.0 };
    std::atomic<double> syncDivision { 0.0 };
    std::atomic<bool> resetFlag { false };
    std::atomic<std::uint32_t> rateVersion { 1 };
    std::uint32_t seenRateVersion = 0;
    double baseRate = 1.0;

    void takeTable() noexcept;
    void dropTable() noexcept;
    void writeSource() noexcept override;
    void forgetSource() noexcept override
    {
        takeUpLag();
        unwritten = false;
    }
    void write (double at) noexcept;
    double increment() const noexcept;
    void step (double increment, double length) noexcept;
    void takeUpLag() noexcept;

    // Calls left out are taken up at the latest at this many.
    static constexpr int mostLagging = 1 << 15;
    int lagging = 0;           // calls of process left out
    double lagIncrement = 0.0; // what each of them would have stepped by

    std::shared_ptr<LfoShape> shape;
    const LfoShape::Table* table = nullptr; // the one this LFO reads; held until the next is taken
    std::uint32_t tableGeneration = 0;
    double phase = 0.0; // in table entries, 0 .. table length
    bool lazy = false;
    bool unwritten = false;
    double unwrittenPhase = 0.0; // the phase the latest sample read (or left unwritten) its value at
    std::array<juce::String, 4> ids;

    JUCE_DECLARE_NON_COPYABLE (Lfo)
};
} // namespace quarn
