#include "modulation/ModulationMatrix.h"

#include "modulation/ModulationMatrixParameters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace quarn
{
namespace
{
    using Segment = MultiSegmentEnvelopeGenerator::SegmentDescriptor;
    using SegmentList = MultiSegmentEnvelopeGenerator::SegmentList;
    namespace Ids = ModulationMatrixParameters;

    constexpr int transformLength = 127;
    const Segment identitySegment { 0.0f, 1.0f, 0.0f, 128.0f };

    // One state for the whole process: every voice of every instance draws from it.
    std::atomic<std::uint32_t> randomState { 0 };

    bool endsWith (const std::string& s, const char* suffix)
    {
        const std::string t (suffix);
        return s.size() >= t.size() && s.compare (s.size() - t.size(), t.size(), t) == 0;
    }

    const double syncFactors[18] = { 0.1875, 0.125, 0.375, 1.0 / 12.0, 0.25, 0.75, 1.0 / 6.0, 0.5, 1.5,
                                     1.0 / 3.0, 1.0, 3.0, 2.0 / 3.0, 2.0, 6.0, 4.0 / 3.0, 4.0, 8.0 / 3.0 };
    const char* const syncLabels[18] = { "2/1T", "2/1", "1/1T", "2/1.", "1/1", "1/2T", "1/1.", "1/2", "1/4T",
                                         "1/2.", "1/4", "1/8T", "1/4.", "1/8", "1/16T", "1/8.", "1/16", "1/16." };
} // namespace

ModulationMatrix::ModulationMatrix() : table (std::make_unique<SourceTable>())
{
    // The default table from the start, so a matrix evaluated before its registration (a voice
    // used on its own) already gives the default amplitude; registration installs it again.
    makeDefaultSources (*table);
    resetSources();
    clearDestinations();
}

ModulationMatrix::~ModulationMatrix()
{
    if (parameters != nullptr)
        for (const auto& id : ids)
            parameters->removeParameterListener (id, this);
}

//==============================================================================
void ModulationMatrix::renderLookup (ModSource& row)
{
    auto& g = row.generator;
    g.setSegments (nullptr, 0); // render from the very beginning
    g.setSegments (&row.segments, 0);
    for (int c = 0; c < MultiSegmentEnvelopeGenerator::lookupSize; ++c)
    {
        float level = 0.0f;
        if (g.getNextSample (level))
        {
            std::fill (g.lookup.begin() + c, g.lookup.end(), level);
            break;
        }
        g.lookup[(size_t) c] = level;
    }
    // The row keeps only the rendered lookup; a copied row never points at another row's list.
    g.setSegments (nullptr, 0);
}

void ModulationMatrix::renderTransform (ModSource& row)
{
    // A curve that cannot be fitted (non-finite values, lengths summing to nothing) is replaced by
    // the identity rather than rendered into NaN or a division by zero.
    if (! MultiSegmentEnvelopeGenerator::fitSegmentLengths (row.segments, transformLength))
    {
        row.segments.assign (1, identitySegment);
        MultiSegmentEnvelopeGenerator::fitSegmentLengths (row.segments, transformLength);
    }
    renderLookup (row);
}

void ModulationMatrix::makeDefaultSources (SourceTable& t)
{
    for (auto& row : t)
    {
        row.routes.clear();
        row.segments.clear();
        row.generator.lookup.fill (0.0f);
    }

    const auto route = [] (int destination, bool editable) { return ModRoute { destination, 1.0, true, editable }; };

    // Every row, the spare one too, fitted as a table that is set or loaded is fitted, so a fresh
    // matrix holds the same curves as one that has been saved and loaded again.
    for (size_t r = 0; r < t.size(); ++r)
    {
        auto& row = t[r];
        row.segments = { identitySegment };
        if (r == Sources::slide)
            row.segments = { { 0.0f, 0.0f, 0.0f, 20.0f }, { 0.0f, 1.0f, 0.0f, 88.0f }, { 1.0f, 1.0f, 0.0f, 20.0f } };
        renderTransform (row);
    }

    t[Sources::eg1].routes = { route (Destinations::vcaLevel, false) };
    t[Sources::velocity].routes = { route (Destinations::vcaLevel, false) };
    t[Sources::pitchBend].routes = { route (Destinations::pitch, false) };
    t[Sources::channelPressure].routes = { route (Destinations::morphVectorY, true) };
    t[Sources::modWheel].routes = { route (Destinations::morphVectorY, true) };
    t[Sources::slide].routes = { route (Destinations::morphVectorY, true) };
}

//==============================================================================
void ModulationMatrix::init_parameters (juce::AudioProcessorValueTreeState* tree, MidiControllerMap*, const juce::String& prefix)
{
    if (parameters != nullptr)
        return;

    parameters = tree;
    selectedRow.store (1, std::memory_order_relaxed);

    {
        auto defaults = std::make_unique<SourceTable>();
        makeDefaultSources (*defaults);
        const std::lock_guard<std::mutex> writer (writerLock);
        {
            const juce::SpinLock::ScopedLockType guard (lock);
            std::swap (table, defaults);
            bumpVersion();
        }
    }

    if (tree == nullptr)
        return; // a matrix without parameters still gets the default table

    ids = Ids::makeIds (prefix);
    Ids::registerParameters (*tree, prefix);

    // Fixed start values, not the parameters' current ones.
    for (int n = 0; n < numRoutesPerPage; ++n)
    {
        const juce::String* routeIds[] = { &ids[(size_t) (Ids::firstEnableSlot + n)], &ids[(size_t) (Ids::firstDestinationSlot + n)],
                                           &ids[(size_t) (Ids::firstIntensitySlot + n)] };
        const float starts[] = { 1.0f, 0.0f, 0.0f };
        for (int i = 0; i < 3; ++i)
        {
            parameterChanged (*routeIds[i], starts[i]);
            tree->addParameterListener (*routeIds[i], this);
        }
    }

    for (int k = 0; k < numControllerIds; ++k)
    {
        const auto& id = ids[(size_t) (Ids::firstControllerSlot + k)];
        parameterChanged (id, (float) (14 + k));
        tree->addParameterListener (id, this);
    }

    const std::pair<int, float> rates[] = { { Ids::freeRateSlot, 0.5f }, { Ids::rateSyncSlot, 0.0f }, { Ids::syncSlot, 0.0f } };
    for (const auto& [slot, value] : rates)
        parameterChanged (ids[(size_t) slot], value);
    for (const auto& [slot, value] : rates)
        tree->addParameterListener (ids[(size_t) slot], this);

    parameterChanged (ids[Ids::rowSlot], 1.0f);
    tree->addParameterListener (ids[Ids::rowSlot], this);
}

void ModulationMatrix::parameterChanged (const juce::String& parameterID, float newValue)
{
    handleParameterChange (parameterID.toStdString(), newValue);
}

void ModulationMatrix::handleParameterChange (const std::string& id, float value)
{
    if (ids[Ids::rowSlot].isEmpty())
        return;

    const auto prefixLength = (size_t) ids[Ids::rowSlot].length() - 4; // the row id is prefix + " row"
    // The row number after the prefix (0 when there is none), read in place: hosts may call this
    // on the audio thread, once per voice.
    int n = -1;
    if (id.size() >= prefixLength + 1)
    {
        n = 0;
        for (size_t i = prefixLength; i < std::min (id.size(), prefixLength + 2) && std::isdigit ((unsigned char) id[i]) != 0; ++i)
            n = n * 10 + (id[i] - '0');
    }

    if (id == ids[Ids::rowSlot].toStdString())
    {
        const int row = std::isfinite (value) ? std::clamp ((int) value, 0, lastSelectableRow) : 0;
        selectedRow.store (row, std::memory_order_relaxed);
        return;
    }

    const bool isEnable = endsWith (id, "enable");
    const bool isIntensity = ! isEnable && endsWith (id, "intensity");
    if (isEnable || isIntensity)
    {
        if (n < 0)
            return;
        const juce::SpinLock::ScopedLockType guard (lock);
        auto& routes = (*table)[(size_t) selectedRow.load (std::memory_order_relaxed)].routes;
        if ((int) routes.size() > n)
        {
            if (isEnable)
                routes[(size_t) n].enabled = (value != 0.0f);
            else
                routes[(size_t) n].mod_intensity = (double) value;
            bumpVersion();
        }
        return;
    }

    if (endsWith (id, "cc"))
        return; // read by the modulation page

    if (id == ids[Ids::freeRateSlot].toStdString())
        freqValue.store ((double) value, std::memory_order_relaxed);
    else if (id == ids[Ids::rateSyncSlot].toStdString())
        syncDivision.store ((double) value, std::memory_order_relaxed);
    else if (id == ids[Ids::syncSlot].toStdString())
        synced.store (value >= 0.5f, std::memory_order_relaxed);
    else
        return;

    recomputeRandomRate();
}

//==============================================================================
void ModulationMatrix::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    resetSources();
}

void ModulationMatrix::resetSources()
{
    sources.fill (0.0);
    for (auto* writer : lazyWriters)
        if (writer != nullptr)
            writer->forgetSource();
}

void ModulationMatrix::clearDestinations()
{
    ++earlyGeneration;
    destinations.fill (0.0);
    due = { true, true, true };
    settlePending = false;
}

void ModulationMatrix::setTempo (double bpm)
{
    tempo.store (bpm, std::memory_order_relaxed);
    if (synced.load (std::memory_order_relaxed))
        recomputeRandomRate();
}

void ModulationMatrix::recomputeRandomRate()
{
    const double rate = synced.load (std::memory_order_relaxed)
                          ? syncDivisionToRate (syncDivision.load (std::memory_order_relaxed), tempo.load (std::memory_order_relaxed))
                          : (double) freeRateToHz ((float) freqValue.load (std::memory_order_relaxed));
    randomRate.store (rate, std::memory_order_relaxed);
}

double ModulationMatrix::syncDivisionToRate (double division, double bpm, juce::String* label)
{
    const int index = std::isfinite (division) ? std::clamp ((int) division, 0, 17) : 0;
    if (label != nullptr)
        *label = syncLabels[index];
    return bpm / 60.0 * syncFactors[index];
}

float ModulationMatrix::freeRateToHz (float value) noexcept { return Ids::valueToHz (value); }
float ModulationMatrix::hzToFreeRate (float hz) noexcept { return Ids::hzToValue (hz); }

std::uint32_t ModulationMatrix::getRandomState() noexcept { return randomState.load (std::memory_order_relaxed); }
void ModulationMatrix::setRandomState (std::uint32_t state) noexcept { randomState.store (state, std::memory_order_relaxed); }

//==============================================================================
ModulationMatrix::SourceTable ModulationMatrix::getSources() const
{
    // Writers that reshape the table hold the writers' lock, so all of it but the routes stays
    // still and is copied outside the spin lock. Host automation writes the routes in place,
    // possibly on the audio thread: they are copied under the spin lock, into storage made
    // beforehand, so the audio thread never waits on an allocation.
    const std::lock_guard<std::mutex> writer (writerLock);
    SourceTable copy;
    for (size_t i = 0; i < copy.size(); ++i)
    {
        const auto& row = (*table)[i];
        copy[i].generator = row.generator;
        copy[i].segments = row.segments;
        copy[i].routes.resize (row.routes.size());
    }

    const juce::SpinLock::ScopedLockType guard (lock);
    for (size_t i = 0; i < copy.size(); ++i)
        std::copy ((*table)[i].routes.begin(), (*table)[i].routes.end(), copy[i].routes.begin());
    return copy;
}

void ModulationMatrix::setSources (const SourceTable& newTable)
{
    // Copies, fits and renders outside the lock; only the pointer swap happens under it.
    auto next = std::make_unique<SourceTable> (newTable);
    for (auto& row : *next)
    {
        if (row.segments.empty())
            row.segments.push_back (identitySegment);
        renderTransform (row);
    }

    const std::lock_guard<std::mutex> writer (writerLock);
    {
        const juce::SpinLock::ScopedLockType guard (lock);
        std::swap (table, next);
        bumpVersion();
    }
    // The old table is freed here, outside the spin lock.
}

void ModulationMatrix::setTransformCurve (int row, const SegmentList& curve)
{
    if (row < 0 || row >= numSources)
        return;

    ModSource prepared;
    prepared.segments = curve.empty() ? SegmentList { identitySegment } : curve;
    renderTransform (prepared);

    const std::lock_guard<std::mutex> writer (writerLock);
    {
        const juce::SpinLock::ScopedLockType guard (lock);
        auto& target = (*table)[(size_t) row];
        std::swap (target.segments, prepared.segments);
        target.generator = prepared.generator; // storage reserved on both sides: no allocation
        bumpVersion();
    }
}

SegmentList ModulationMatrix::getTransformCurve (int row) const
{
    if (row < 0 || row >= numSources)
        return {};
    // The audio thread never writes the curves; holding the writers' lock keeps them still.
    const std::lock_guard<std::mutex> writer (writerLock);
    return (*table)[(size_t) row].segments;
}

//==============================================================================
void ModulationMatrix::updateRandomThreshold() noexcept
{
    // The draw interval, recomputed only when the rate or the sample rate moved.
    const double rate = randomRate.load (std::memory_order_relaxed);
    if (rate != thresholdRate || sampleRate != thresholdSampleRate)
    {
        thresholdRate = rate;
        thresholdSampleRate = sampleRate;
        randomThreshold = (1.0 / rate) * sampleRate;
    }
}

void ModulationMatrix::drawRandom() noexcept
{
    std::uint32_t current = randomState.load (std::memory_order_relaxed);
    std::uint32_t next;
    do
        next = current * 1664525u + 1013904223u;
    while (! randomState.compare_exchange_weak (current, next, std::memory_order_relaxed));

    const double v = (double) next / 4294967295.0;
    sources[Sources::random] = v >= 1.0 ? 1.0 : 2.0 * v - 1.0;
    randomCounter = 0.0;
}

void ModulationMatrix::tickRandom() noexcept
{
    updateRandomThreshold();
    randomCounter += 1.0;
    if (randomCounter >= randomThreshold)
        drawRandom();
}

namespace
{
    // A row's transform lookup at t (0..1).
    inline double lookupAt (const float* lookup, double t) noexcept
    {
        const float v = (float) t * 127.0f;
        int k = 0;
        if (v >= 127.0f)
            k = 127;
        else if (v > 0.0f)
            k = (int) v;
        return (double) lookup[k];
    }

    // A transformed value of a source other than the LFOs and the note: bipolar for the pan.
    inline double panned (double y, int d) noexcept
    {
        return d == Destinations::vcaPan ? (y >= 1.0 ? 1.0 : 2.0 * y - 1.0) : y;
    }

    inline double scaled (double y, int d, double i) noexcept { return d == Destinations::pitch ? y * i * 12.0 : y * i; }

    // What a route with source value x from row s adds to destination d (or, for Velocity, scales
    // it by).
    forcedinline double routeTerm (double x, int s, int d, double i, const float* lookup) noexcept
    {
        if (s == Sources::pitchBend)
            return x * i;

        double y;
        if (s <= Sources::lfo4)
        {
            const double u = std::clamp (x * 0.5 + 0.5, 0.0, 1.0);
            const double e = lookupAt (lookup, u);
            y = e >= 1.0 ? 1.0 : 2.0 * e - 1.0;
        }
        else if (s == Sources::midiNote)
        {
            const double n = std::isfinite (x) ? std::clamp (std::trunc (x), 0.0, 127.0) : 0.0;
            const double u = ((n - 60.0 + 63.5) * 2.0 / 127.0 - 1.0) * 0.5 + 0.5;
            y = lookupAt (lookup, u);
        }
        else
            y = panned (lookupAt (lookup, std::clamp (x, 0.0, 1.0)), d);
        return scaled (y, d, i);
    }

    inline bool scalesAccumulator (int s, int d) noexcept { return s == Sources::velocity && d != Destinations::pitch; }

    // An accumulator after a route: NaN gives 0, and all but the pitch stay within -1..1.
    inline double limited (double acc, int d) noexcept
    {
        if (std::isnan (acc))
            return 0.0;
        return d != Destinations::pitch ? std::clamp (acc, -1.0, 1.0) : acc;
    }

    // The accumulation of one route with source value x from row s into acc.
    forcedinline void accumulate (double& acc, double x, int s, int d, double i, const float* lookup) noexcept
    {
        const double term = routeTerm (x, s, d, i, lookup);
        acc = limited (scalesAccumulator (s, d) ? term * acc : acc + term, d);
    }

    // Runs of accumulators, element by element as accumulate. first: the accumulators start at
    // 0 with this route.
    template <bool first>
    void addTerms (double* acc, const float* run, int n, const double* terms) noexcept
    {
        // The lookup index of a level, as lookupAt finds it (a level converts to float exactly).
        const auto index = [] (float r) noexcept { return (int) (std::min (std::max (0.0f, r), 1.0f) * 127.0f); };
        int k = 0;
#if defined(__SSE2__) || defined(_M_X64)
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), scale = _mm_set1_ps (127.0f);
        const __m128d low = _mm_set1_pd (-1.0), high = _mm_set1_pd (1.0);
        const auto limit = [low, high] (__m128d a) noexcept {
            return _mm_and_pd (_mm_cmpord_pd (a, a), _mm_min_pd (_mm_max_pd (a, low), high)); // NaN gives 0
        };
        for (; k + 4 <= n; k += 4)
        {
            // max with 0 as the second operand: a NaN level reads entry 0.
            const __m128 t = _mm_min_ps (_mm_max_ps (_mm_loadu_ps (run + k), zero), one);
            alignas (16) std::int32_t i[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (i), _mm_cvttps_epi32 (_mm_mul_ps (t, scale)));
            __m128d a0 = _mm_set_pd (terms[i[1]], terms[i[0]]);
            __m128d a1 = _mm_set_pd (terms[i[3]], terms[i[2]]);
            if constexpr (first)
            {
                a0 = _mm_add_pd (_mm_setzero_pd(), a0);
                a1 = _mm_add_pd (_mm_setzero_pd(), a1);
            }
            else
            {
                a0 = _mm_add_pd (_mm_loadu_pd (acc + k), a0);
                a1 = _mm_add_pd (_mm_loadu_pd (acc + k + 2), a1);
            }
            _mm_storeu_pd (acc + k, limit (a0));
            _mm_storeu_pd (acc + k + 2, limit (a1));
        }
#endif
        for (; k < n; ++k)
            acc[k] = limited ((first ? 0.0 : acc[k]) + terms[index (run[k])], Destinations::vcaLevel);
    }

    // A route from a source with a value per element, element by element as accumulate.
    template <bool first>
    void accumulateValues (double* acc, const double* x, int n, int s, int d, double i, const float* lookup) noexcept
    {
        for (int k = 0; k < n; ++k)
        {
            double a = first ? 0.0 : acc[k];
            accumulate (a, x[k], s, d, i, lookup);
            acc[k] = a;
        }
    }

    // A route whose source holds still: adds term to, or scales by it, every accumulator.
    template <bool scales>
    void applyTerm (double* acc, int n, double term) noexcept
    {
        int k = 0;
#if defined(__SSE2__) || defined(_M_X64)
        const __m128d t = _mm_set1_pd (term), low = _mm_set1_pd (-1.0), high = _mm_set1_pd (1.0);
        for (; k + 2 <= n; k += 2)
        {
            const __m128d x = _mm_loadu_pd (acc + k);
            const __m128d a = scales ? _mm_mul_pd (t, x) : _mm_add_pd (x, t);
            _mm_storeu_pd (acc + k, _mm_and_pd (_mm_cmpord_pd (a, a), _mm_min_pd (_mm_max_pd (a, low), high)));
        }
#endif
        for (; k < n; ++k)
            acc[k] = limited (scales ? term * acc[k] : acc[k] + term, Destinations::vcaLevel);
    }
} // namespace

void ModulationMatrix::applyRoute (double x, int s, const ModSource& row, const ModRoute& route) noexcept
{
    if (s == Sources::spare)
        return;
    accumulate (destinations[(size_t) route.destination_index], x, s, route.destination_index, route.mod_intensity, row.generator.lookup.data());
}

void ModulationMatrix::processLocked (int pass) noexcept
{
    const juce::SpinLock::ScopedLockType guard (lock);
    const int first = pass == 0 ? 1 : firstLateDestination;
    const int last = pass == 0 ? firstLateDestination - 1 : numDestinations - 1;
    const auto& t = *table;

    for (int s = 0; s < numSources; ++s)
    {
        const auto& row = t[(size_t) s];
        for (const auto& route : row.routes)
            if (route.enabled && route.destination_index >= first && route.destination_index <= last)
                applyRoute (sources[(size_t) s], s, row, route);
    }
}

//==============================================================================
void ModulationMatrix::compile() noexcept
{
    auto& p = compiled;
    const auto readBefore = p.reads;
    p.routeCount = {};
    p.inputCount = {};
    p.touchedCount = {};
    p.reads.fill (false);
    p.readsEveryTick.fill (false);
    p.writtenEarly.fill (false);
    p.overflow = false;

    std::array<std::array<bool, numSources>, numGroups> readByGroup {};
    int runTables = 0;
    bool runnable = true;
    std::array<bool, numDestinations> written {};
    const auto& t = *table;

    for (int s = 0; s < numSources; ++s)
    {
        if (s == Sources::spare)
            continue; // its routes do nothing
        const auto& row = t[(size_t) s];
        bool copied = false;
        for (const auto& route : row.routes)
        {
            const int d = route.destination_index;
            if (! route.enabled || d < 1 || d >= numDestinations)
                continue;
            // An additive route of no intensity leaves its accumulator as it was (already within
            // its limits); Velocity scales what came before, so it counts whatever its intensity.
            if (route.mod_intensity == 0.0 && s != Sources::velocity)
                continue;

            const auto group = (size_t) groupOf (d);
            if (p.routeCount[group] == Program::maxRoutes)
            {
                p.overflow = true;
                continue;
            }
            if (! copied)
            {
                p.lookups[(size_t) s] = row.generator.lookup;
                copied = true;
            }
            p.routes[group][(size_t) p.routeCount[group]++] = { p.lookups[(size_t) s].data(), route.mod_intensity, s, d };
            if (group == everyTickGroup && s >= Sources::eg1 && s <= Sources::eg4)
            {
                // What the route adds at each entry of the lookup, for runs of its envelope.
                if (runTables == Program::maxRunTables)
                    runnable = false;
                else
                {
                    auto& terms = p.runTerms[(size_t) runTables++];
                    for (size_t k = 0; k < terms.size(); ++k)
                        terms[k] = scaled (panned ((double) p.lookups[(size_t) s][k], d), d, route.mod_intensity);
                    p.routes[group][(size_t) p.routeCount[group] - 1].terms = terms.data();
                }
            }

            if (! readByGroup[group][(size_t) s])
            {
                readByGroup[group][(size_t) s] = true;
                p.inputs[group][(size_t) p.inputCount[group]++] = s;
                p.reads[(size_t) s] = true;
                if (group != settledGroup)
                    p.readsEveryTick[(size_t) s] = true;
            }
            if (group == earlyGroup)
                p.writtenEarly[(size_t) d] = true;
            if (! written[(size_t) d])
            {
                written[(size_t) d] = true;
                p.touched[group][(size_t) p.touchedCount[group]++] = d;
            }
        }
    }

    // Runs of ticks: the first pass reads nothing a tick moves.
    p.runnable = runnable && ! p.overflow;
    for (int k = 0; k < p.inputCount[earlyGroup]; ++k)
    {
        const int s = p.inputs[earlyGroup][(size_t) k];
        p.runnable = p.runnable && s > Sources::eg4 && s != Sources::random;
    }

    // A table too large for the program is read from the table, whatever it reads.
    if (p.overflow)
    {
        p.reads.fill (true);
        p.readsEveryTick.fill (true);
    }

    // Sources that routes start reading now get the value their writer left unwritten.
    for (int s = 0; s < numSources; ++s)
        if (p.reads[(size_t) s] && ! readBefore[(size_t) s] && lazyWriters[(size_t) s] != nullptr)
            lazyWriters[(size_t) s]->writeSource();

    // What the program does not write stays 0 from here on.
    ++earlyGeneration;
    destinations.fill (0.0);
    early.fill (0.0);
    due = { true, true, true };
    settlePending = false;
}

void ModulationMatrix::refreshProgram() noexcept
{
    const auto version = tableVersion.load (std::memory_order_acquire);
    if (version == compiledVersion || ! lock.tryEnter())
        return; // a writer is inside: the program it replaces serves until the next pass
    compiledVersion = tableVersion.load (std::memory_order_relaxed);
    compile();
    lock.exit();
}

void ModulationMatrix::evaluateGroup (int group) noexcept
{
    const auto& p = compiled;
    const auto* routes = p.routes[(size_t) group].data();
    for (int r = 0, n = p.routeCount[(size_t) group]; r < n; ++r)
    {
        const auto& route = routes[r];
        accumulate (destinations[(size_t) route.destination], sources[(size_t) route.source], route.source, route.destination,
                    route.intensity, route.lookup);
    }
}

// The second pass's groups write different destinations, so evaluated one after the other they
// give what the routes in table order give.
void ModulationMatrix::evaluate (int pass) noexcept
{
    if (pass == 0)
    {
        evaluateGroup (earlyGroup);
        return;
    }
    evaluateGroup (everyTickGroup);
    evaluateGroup (settledGroup);
}

bool ModulationMatrix::inputsChanged (int group) noexcept
{
    const auto& rows = compiled.inputs[(size_t) group];
    auto& last = lastInputs[(size_t) group];
    bool changed = due[(size_t) group];
    for (int k = 0, n = compiled.inputCount[(size_t) group]; k < n; ++k)
    {
        // Compared bit for bit: the same bits give the same result, NaN included.
        const double v = sources[(size_t) rows[(size_t) k]];
        if (std::memcmp (&v, &last[(size_t) k], sizeof (double)) != 0)
        {
            last[(size_t) k] = v;
            changed = true;
        }
    }
    due[(size_t) group] = false;
    return changed;
}

void ModulationMatrix::evaluateIfChanged (int group) noexcept
{
    if (! inputsChanged (group))
        return;
    const auto& p = compiled;
    for (int k = 0, n = p.touchedCount[(size_t) group]; k < n; ++k)
        destinations[(size_t) p.touched[(size_t) group][(size_t) k]] = 0.0;
    evaluateGroup (group);
}

void ModulationMatrix::process (int pass)
{
    refreshProgram();
    clearDestinations();

    if (pass == 0)
        tickRandom();

    if (compiled.overflow)
        processLocked (pass);
    else
    {
        if (pass == 1)
            writeSettledSources();
        evaluate (pass);
    }
}

bool ModulationMatrix::isSteadyAtEveryTick() const noexcept
{
    const auto& r = compiled.readsEveryTick;
    return ! compiled.overflow && compiledVersion == tableVersion.load (std::memory_order_relaxed) && ! due[earlyGroup]
        && ! due[everyTickGroup] && ! r[Sources::lfo1] && ! r[Sources::lfo2] && ! r[Sources::lfo3] && ! r[Sources::lfo4]
        && ! r[Sources::random];
}

void ModulationMatrix::advanceRandom (int ticks) noexcept
{
    updateRandomThreshold();
    // The counter counts whole samples (it starts at 0 and grows by 1), so the tick that reaches
    // the threshold is found without stepping through the ones before it.
    while (ticks > 0)
    {
        double toDraw = std::ceil (randomThreshold - randomCounter);
        if (! (toDraw <= (double) ticks))
        {
            if (randomCounter + (double) ticks >= randomThreshold)
                toDraw = (double) ticks; // rounding in the estimate: step exactly as a tick would
            else
            {
                randomCounter += (double) ticks;
                return;
            }
        }
        int k = toDraw >= 1.0 ? (int) toDraw : 1;
        while (k > 1 && randomCounter + (double) (k - 1) >= randomThreshold)
            --k;
        while (k < ticks && randomCounter + (double) k < randomThreshold)
            ++k;
        randomCounter += (double) k;
        ticks -= k;
        if (randomCounter >= randomThreshold)
            drawRandom();
    }
}

void ModulationMatrix::beginTick()
{
    refreshProgram();
    if (compiled.overflow)
    {
        process (0);
        return;
    }

    tickRandom();
    if (compiled.routeCount[earlyGroup] == 0)
    {
        due[earlyGroup] = false; // nothing to write: the first pass's destinations stay 0
        return;
    }

    // Between the passes only the first pass's destinations are read (by the envelopes and
    // LFOs): the second pass's keep their values instead of being cleared.
    const auto& p = compiled;
    const auto* touched = p.touched[earlyGroup].data();
    const int n = p.touchedCount[earlyGroup];
    if (inputsChanged (earlyGroup))
    {
        ++earlyGeneration;
        for (int k = 0; k < n; ++k)
            destinations[(size_t) touched[k]] = 0.0;
        evaluateGroup (earlyGroup);
        for (int k = 0; k < n; ++k)
            early[(size_t) touched[k]] = destinations[(size_t) touched[k]];
    }
    else
    {
        for (int k = 0; k < n; ++k)
            destinations[(size_t) touched[k]] = early[(size_t) touched[k]];
    }
}

bool ModulationMatrix::writesEveryTick (int destination) const noexcept
{
    const auto& p = compiled;
    if (p.overflow)
        return true;
    const auto* touched = p.touched[everyTickGroup].data();
    return std::find (touched, touched + p.touchedCount[everyTickGroup], destination) != touched + p.touchedCount[everyTickGroup];
}

bool ModulationMatrix::canRunTicks() const noexcept
{
    return compiled.runnable && compiledVersion == tableVersion.load (std::memory_order_relaxed) && ! due[earlyGroup];
}

void ModulationMatrix::beginRun() noexcept
{
    // As at every tick whose first pass has nothing new to read.
    const auto& p = compiled;
    for (int k = 0, n = p.touchedCount[earlyGroup]; k < n; ++k)
        destinations[(size_t) p.touched[earlyGroup][(size_t) k]] = early[(size_t) p.touched[earlyGroup][(size_t) k]];
}

void ModulationMatrix::runRandom (int ticks, double* values) noexcept
{
    for (int k = 0; k < ticks; ++k)
    {
        tickRandom();
        values[k] = sources[Sources::random];
    }
}

void ModulationMatrix::runEveryTick (const TickRuns& runs, int n, double* level, double* pan) noexcept
{
    if (n <= 0)
        return;
    const auto& p = compiled;
    const auto& rows = p.inputs[everyTickGroup];
    const auto runOf = [&runs] (int s) { return s >= Sources::eg1 && s <= Sources::eg4 ? runs.envelopes[(size_t) (s - Sources::eg1)] : nullptr; };
    const auto valuesOf = [&runs] (int s) { return s <= Sources::lfo4 ? runs.lfos[(size_t) s] : s == Sources::random ? runs.random : nullptr; };

    bool moving = false;
    for (int k = 0; k < p.inputCount[everyTickGroup]; ++k)
        moving = moving || runOf (rows[(size_t) k]) != nullptr || valuesOf (rows[(size_t) k]) != nullptr;

    if (! moving)
    {
        // The sources hold the run's values already: one evaluation serves every tick.
        evaluateIfChanged (everyTickGroup);
        std::fill (level, level + n, destinations[Destinations::vcaLevel]);
        if (pan != nullptr)
            std::fill (pan, pan + n, destinations[Destinations::vcaPan]);
        return;
    }

    // Each tick evaluates the group from its sources (unchanged ones give what the last
    // evaluation gave): route by route over the whole run, in the routes' order per destination.
    const auto* routes = p.routes[everyTickGroup].data();
    const int numRoutes = p.routeCount[everyTickGroup];
    for (const auto& [d, acc] : { std::pair { (int) Destinations::vcaLevel, level }, std::pair { (int) Destinations::vcaPan, pan } })
    {
        if (acc == nullptr)
            continue;
        bool first = true;
        for (int r = 0; r < numRoutes; ++r)
        {
            const auto& route = routes[r];
            if (route.destination != d)
                continue;
            if (const float* run = runOf (route.source))
            {
                if (first)
                    addTerms<true> (acc, run, n, route.terms);
                else
                    addTerms<false> (acc, run, n, route.terms);
            }
            else if (const double* values = valuesOf (route.source))
            {
                if (first)
                    accumulateValues<true> (acc, values, n, route.source, d, route.intensity, route.lookup);
                else
                    accumulateValues<false> (acc, values, n, route.source, d, route.intensity, route.lookup);
            }
            else
            {
                const double term = routeTerm (sources[(size_t) route.source], route.source, d, route.intensity, route.lookup);
                const bool scales = scalesAccumulator (route.source, d);
                if (first)
                    std::fill (acc, acc + n, limited (scales ? term * 0.0 : 0.0 + term, d));
                else if (scales)
                    applyTerm<true> (acc, n, term);
                else
                    applyTerm<false> (acc, n, term);
            }
            first = false;
        }
        if (first)
            std::fill (acc, acc + n, destinations[(size_t) d]); // no route writes it
        else
            destinations[(size_t) d] = acc[n - 1];
    }

    // As the last tick's comparison leaves them.
    auto& last = lastInputs[everyTickGroup];
    for (int k = 0; k < p.inputCount[everyTickGroup]; ++k)
        last[(size_t) k] = sources[(size_t) rows[(size_t) k]];
    due[everyTickGroup] = false;
}

void ModulationMatrix::endRun() noexcept
{
    settlePending = true;
    const auto& p = compiled;
    for (int k = 0, n = p.touchedCount[earlyGroup]; k < n; ++k)
        destinations[(size_t) p.touched[earlyGroup][(size_t) k]] = 0.0;
}

void ModulationMatrix::endTick()
{
    endTickDeferred();
    settle();
}

void ModulationMatrix::endTickDeferred()
{
    if (compiled.overflow)
    {
        process (1);
        return;
    }

    const auto& p = compiled;
    evaluateIfChanged (everyTickGroup);
    settlePending = true;

    // After a tick the first pass's destinations read 0, as the second pass's clearing leaves them.
    for (int k = 0, n = p.touchedCount[earlyGroup]; k < n; ++k)
        destinations[(size_t) p.touched[earlyGroup][(size_t) k]] = 0.0;
}

void ModulationMatrix::settle()
{
    if (! settlePending)
        return;
    settlePending = false;
    if (compiled.overflow)
        return; // the locked pass evaluated everything

    writeSettledSources();
    evaluateIfChanged (settledGroup);
}

void ModulationMatrix::writeSettledSources() noexcept
{
    // Lazy writers of what only the settled group reads left the latest tick's value unwritten.
    const auto& p = compiled;
    for (int k = 0, n = p.inputCount[settledGroup]; k < n; ++k)
    {
        const int s = p.inputs[settledGroup][(size_t) k];
        if (! p.readsEveryTick[(size_t) s] && lazyWriters[(size_t) s] != nullptr)
            lazyWriters[(size_t) s]->writeSource();
    }
}
} // namespace quarn
