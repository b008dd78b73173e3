#include "modulation/Lfo.h"

#include "modulation/LfoParameters.h"
#include "modulation/ModulationMatrix.h"
#include "modulation/VoiceParameterListening.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quarn
{
namespace
{
    using Segment = MultiSegmentEnvelopeGenerator::SegmentDescriptor;

    // Lists are checked at this length before there is a table to fit them to.
    constexpr int checkLength = 48000;
} // namespace

//==============================================================================
LfoShape::LfoShape() : segments (defaultCycle()) {}

LfoShape::SegmentList LfoShape::defaultCycle()
{
    // A sine-like cycle between 0 and 1, starting at 0.5 on its way up.
    return { Segment { 0.5f, 1.0f, 2.0f, 97.0f }, Segment { 1.0f, 0.5f, -2.0f, 110.0f },
             Segment { 0.5f, 0.0f, 2.0f, 106.0f }, Segment { 0.0f, 0.5f, -2.0f, 97.0f } };
}

bool LfoShape::setSegments (const SegmentList& list)
{
    const std::lock_guard<std::mutex> guard (writer);

    const int length = tableLength; // only writers change it, and they hold the writer lock
    if (length > 0 && list == lastGiven)
        return true;

    SegmentList fitted = list;
    if (! MultiSegmentEnvelopeGenerator::fitSegmentLengths (fitted, length > 0 ? length : checkLength))
        return false;

    lastGiven = list;
    if (length <= 0)
    {
        segments = list; // fitted once a table length is known
        return true;
    }

    segments = fitted;
    renderAndSwap (fitted, length);
    return true;
}

LfoShape::SegmentList LfoShape::getSegments() const
{
    const std::lock_guard<std::mutex> guard (writer);
    return segments;
}

void LfoShape::setTableLength (int length)
{
    if (length <= 0)
        return;

    const std::lock_guard<std::mutex> guard (writer);
    if (length == tableLength)
        return;

    // The stored cycle was checked when it came in, so it fits.
    SegmentList fitted = segments;
    MultiSegmentEnvelopeGenerator::fitSegmentLengths (fitted, length);

    segments = fitted;
    renderAndSwap (fitted, length);
}

int LfoShape::getTableLength() const
{
    const std::lock_guard<std::mutex> guard (writer);
    return tableLength;
}

void LfoShape::renderAndSwap (SegmentList fitted, int length)
{
    // Rendered without the spin lock: the audio thread keeps reading the old table meanwhile.
    auto next = std::make_unique<Table>();
    next->values.assign ((size_t) length + 1, 0.0f);
    next->length = length;
    MultiSegmentEnvelopeGenerator generator;
    generator.setSegments (&fitted, 0);
    for (int j = 0; j < length; ++j)
    {
        float level = 0.0f;
        generator.getNextSample (level);
        next->values[(size_t) j] = level;
    }
    next->values[(size_t) length] = next->values[0];

    freeUnused();
    retired.reserve (retired.size() + 1);
    {
        const juce::SpinLock::ScopedLockType swap (lock);
        std::swap (published, next);
        generation.fetch_add (1, std::memory_order_release);
    }
    tableLength = length;
    // LFOs may still read the old table: it is freed by a later writer once none holds it.
    if (next != nullptr)
        retired.push_back (std::move (next));
}

void LfoShape::freeUnused()
{
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [] (const std::unique_ptr<Table>& t) { return t->users.load (std::memory_order_acquire) == 0; }),
                   retired.end());
}

//==============================================================================
Lfo::Lfo (int lfoIndex) : sourceIndex (lfoIndex), index (lfoIndex), shape (std::make_shared<LfoShape>()) {}

Lfo::~Lfo()
{
    stopListeningToParameters (parameters, ids, *this);
    if (lazy && matrix != nullptr)
        matrix->setLazyWriter (sourceIndex, nullptr);
    dropTable();
}

void Lfo::writeOnlyWhenRead()
{
    if (matrix == nullptr)
        return;
    lazy = true;
    matrix->setLazyWriter (sourceIndex, this);
}

void Lfo::writeSource() noexcept
{
    takeUpLag();
    if (unwritten && table != nullptr)
        write (unwrittenPhase);
    unwritten = false;
}

void Lfo::write (double at) noexcept
{
    const auto i = (size_t) at;
    const double a = (double) table->values[i];
    const double b = (double) table->values[i + 1];
    const double f = (double) (float) (at - (double) i);
    const double v = b * f + a * (1.0 - f);
    const float out = v >= 1.0 ? 1.0f : (float) (2.0 * v - 1.0);
    matrix->sources[(size_t) sourceIndex] = out;
}

void Lfo::takeTable() noexcept
{
    // A writer publishing right now keeps the table this LFO holds valid: it is taken next time.
    if (! shape->lock.tryEnter())
        return;
    const auto* next = shape->published.get();
    if (next != nullptr)
        next->users.fetch_add (1, std::memory_order_relaxed);
    tableGeneration = shape->generation.load (std::memory_order_relaxed);
    shape->lock.exit();

    dropTable();
    table = next;
}

void Lfo::dropTable() noexcept
{
    if (table != nullptr)
        table->users.fetch_sub (1, std::memory_order_release);
    table = nullptr;
}

void Lfo::init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap*, MidiControllerMap*,
                           const juce::String& prefix, int)
{
    ids = LfoParameters::makeIds (prefix);
    if (tree != nullptr)
        LfoParameters::registerParameters (*tree, prefix);

    listenToParameters (tree, LfoParameters::makeSpecs (prefix), ids, *this);
    if (tree != nullptr)
        parameters = tree;
}

void Lfo::parameterChanged (const juce::String& parameterID, float newValue)
{
    handleParameterChange (parameterID.toStdString(), newValue);
}

void Lfo::handleParameterChange (const std::string& id, float value)
{
    using namespace LfoParameters;
    const auto is = [&] (int slot) { return ids[(size_t) slot].isNotEmpty() && ids[(size_t) slot] == id.c_str(); };

    if (is (freqSlot))
    {
        freqValue.store (value, std::memory_order_relaxed);
        updateRate();
    }
    else if (is (freqSyncSlot))
    {
        syncDivision.store (value, std::memory_order_relaxed);
        updateRate();
    }
    else if (is (syncSlot))
    {
        synced.store (value >= 0.5f, std::memory_order_relaxed);
        updateRate();
    }
    else if (is (resetSlot))
    {
        resetFlag.store (value >= 0.5f, std::memory_order_relaxed);
    }
}

void Lfo::shareShapeWith (const Lfo& other)
{
    takeUpLag();
    dropTable();
    shape = other.shape;
    tableGeneration = shape->generation.load (std::memory_order_relaxed) - 1;
}

void Lfo::setTableLength (double length)
{
    if (! (length >= 1.0))
        return;
    shape->setTableLength ((int) std::min (length, 16777216.0));
    resetPhase();
}

void Lfo::renderTable()
{
    // Re-renders the current cycle at the current length.
    const std::lock_guard<std::mutex> guard (shape->writer);
    if (shape->tableLength > 0)
        shape->renderAndSwap (shape->segments, shape->tableLength);
}

bool Lfo::setSegments (const SegmentList& list) { return shape->setSegments (list); }

Lfo::SegmentList Lfo::getSegments() const { return shape->getSegments(); }

void Lfo::setTempo (double bpm)
{
    tempo.store (bpm, std::memory_order_relaxed);
    updateRate();
}

void Lfo::noteOn()
{
    if (resetFlag.load (std::memory_order_relaxed))
        resetPhase();
}

double Lfo::getBaseRate() const noexcept
{
    if (synced.load (std::memory_order_relaxed))
        return ModulationMatrix::syncDivisionToRate (syncDivision.load (std::memory_order_relaxed), tempo.load (std::memory_order_relaxed));
    return (double) LfoParameters::valueToHz ((float) freqValue.load (std::memory_order_relaxed));
}

void Lfo::process()
{
    if (matrix == nullptr)
        return;

    // The steps left out were taken at the rate and on the table of their time.
    const auto version = rateVersion.load (std::memory_order_acquire);
    if (version != seenRateVersion)
    {
        takeUpLag();
        seenRateVersion = version;
        baseRate = getBaseRate();
    }

    const double inc = increment();

    if (shape->generation.load (std::memory_order_acquire) != tableGeneration)
    {
        takeUpLag();
        takeTable();
    }
    if (table == nullptr)
        return;

    if (lazy && ! matrix->readsSourceEveryTick (sourceIndex))
    {
        // Nothing reads this step's value now: it joins the steps left out, taken up when read.
        if (lagging > 0 && (inc != lagIncrement || lagging >= mostLagging))
            takeUpLag();
        lagIncrement = inc;
        ++lagging;
        return;
    }
    takeUpLag();
    step (inc, (double) table->length);
    unwritten = false;
    write (unwrittenPhase);
}

double Lfo::increment() const noexcept
{
    const double m = matrix->destinations[(size_t) rateDestination];
    const double inc = m == 0.0 ? baseRate : baseRate * std::exp2 (m * rateModulationOctaves);
    return inc >= 0.0 ? inc : 0.0;
}

namespace
{
    // One phase step within the cycle (the phase is in it already). The excess over a cycle
    // carries into the next, so a synced rate keeps its period on average instead of losing up
    // to a sample every cycle.
    inline double stepped (double p, double inc, double len) noexcept
    {
        p += inc;
        if (p >= len)
        {
            p -= len;
            if (p >= len)
                p = std::fmod (p, len);
        }
        return p;
    }
} // namespace

// One sample's phase step; unwrittenPhase keeps the phase the sample reads its value at.
inline void Lfo::step (double inc, double length) noexcept
{
    if (! (phase >= 0.0 && phase < length))
        phase = 0.0;
    unwrittenPhase = phase;
    phase = stepped (phase, inc, length);
}

bool Lfo::isUnread() const noexcept
{
    return lazy && matrix != nullptr && ! matrix->readsSource (sourceIndex) && table != nullptr
        && shape->generation.load (std::memory_order_relaxed) == tableGeneration
        && rateVersion.load (std::memory_order_relaxed) == seenRateVersion;
}

namespace
{
    // What count calls of stepped give, in a few operations per binade the phase crosses. Within
    // one binade every double is a multiple of its ulp u, and each step adds inc rounded to a
    // multiple of u: the same amount at every step once the phase is an even multiple (a tie
    // rounds to even, so after one step it is one; without ties every step adds the same). A run
    // of steps that stays inside the binade and below the length is then phase + m x d, and both
    // the product and the sum are exact (multiples of u below the binade's top), so the phase is
    // the stepped one bit for bit. Steps that wrap or leave the binade are taken one by one.
    // The power of two at or below a positive normal double.
    inline double binadeFloor (double p) noexcept
    {
        std::uint64_t bits;
        std::memcpy (&bits, &p, sizeof (bits));
        bits &= 0x7FF0000000000000ull;
        std::memcpy (&p, &bits, sizeof (bits));
        return p;
    }

    double steppedTimes (double p, double inc, double len, int count) noexcept
    {
        while (count > 0)
        {
            p = stepped (p, inc, len);
            --count;
            if (count == 0 || std::isnan (p))
                break;
            if (! (p > 0x1p-1000))
                continue;
            const double limit = std::min (2.0 * binadeFloor (p), len);
            const double next = p + inc;
            if (! (next < limit))
                continue;
            p = next; // the step to an even multiple
            --count;
            if (count == 0)
                break;
            const double after = p + inc;
            if (! (after < limit))
                continue;
            const double d = after - p; // exact: both in the binade
            if (d == 0.0)
                break; // a step that adds nothing adds nothing ever after
            auto m = (std::int64_t) ((limit - p) / d);
            m = std::min<std::int64_t> (std::max<std::int64_t> (m, 1), count);
            while (m > 1 && ! (p + (double) m * d < limit))
                --m;
            p += (double) m * d;
            count -= (int) m;
        }
        return p;
    }

    // samples calls of step from phase: read gets the phase the last one read its value at.
    void advance (double& phase, double& read, double inc, double length, int samples) noexcept
    {
        if (samples <= 0)
            return;
        // The first step brings the phase into the cycle; after it, it stays there.
        if (! (phase >= 0.0 && phase < length))
            phase = 0.0;
        read = phase;
        phase = stepped (phase, inc, length);
        if (samples > 1)
        {
            read = steppedTimes (phase, inc, length, samples - 2);
            phase = stepped (read, inc, length);
        }
    }
} // namespace

bool Lfo::canStepLater() const noexcept
{
    return lazy && matrix != nullptr && ! matrix->readsSourceEveryTick (sourceIndex) && ! matrix->writesEarly (rateDestination)
        && table != nullptr && shape->generation.load (std::memory_order_relaxed) == tableGeneration
        && rateVersion.load (std::memory_order_relaxed) == seenRateVersion;
}

void Lfo::startLagging() noexcept
{
    // Calls left out before at the same increment stay left out with these.
    const double inc = increment();
    if (lagging > 0 && inc != lagIncrement)
        takeUpLag();
    lagIncrement = inc;
}

void Lfo::takeUpLag() noexcept
{
    const int samples = lagging;
    lagging = 0;
    if (samples <= 0 || table == nullptr)
        return;
    advance (phase, unwrittenPhase, lagIncrement, (double) table->length, samples);
    unwritten = true;
}

double Lfo::getPhase() const noexcept
{
    double p = phase, read = unwrittenPhase;
    if (lagging > 0 && table != nullptr)
        advance (p, read, lagIncrement, (double) table->length, lagging);
    return p;
}

void Lfo::resetPhase() noexcept
{
    takeUpLag();
    phase = 0.0;
}

void Lfo::catchUp (Lfo* const* lfos, int numLfos) noexcept
{
    // Whatever reads the LFO takes its steps up first; those left out long enough are taken up
    // now, which keeps any one take-up short.
    for (int k = 0; k < numLfos; ++k)
        if (lfos[k]->lagging >= mostLagging)
            lfos[k]->takeUpLag();
}

void Lfo::advanceUnread (Lfo* const* lfos, int numLfos, int samples) noexcept
{
    if (samples <= 0)
        return;
    for (int k = 0; k < numLfos; ++k)
    {
        auto& lfo = *lfos[k];
        const double inc = lfo.increment();
        if (lfo.lagging > 0 && (inc != lfo.lagIncrement || lfo.lagging >= mostLagging))
            lfo.takeUpLag();
        lfo.lagIncrement = inc;
        lfo.lagging += samples;
    }
}

} // namespace quarn
